#pragma once
// A line edit that tells the style sheet when it shows its hint: the property
// "showsHint" is true while the text is empty, so the sheet can give the hint
// a font of its own (QLineEdit draws its hint in the field's font).

#include <QLineEdit>

namespace pendrel::app {

class HintLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HintLineEdit(QWidget *parent = nullptr);

private:
    void updateHintState();
};

} // namespace pendrel::app
