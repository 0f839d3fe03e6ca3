#pragma once
// A card: a white surface on the page, which the style sheet selects through
// the property "card" and may raise above the page through "elevation"
// (qproperty-elevation), drawn as a soft shadow below and around it.

#include <QFrame>

namespace pendrel::app {

class CardFrame : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int elevation READ elevation WRITE setElevation)
public:
    explicit CardFrame(QWidget *parent = nullptr);

    int elevation() const { return _elevation; }
    // 0 is flat: no shadow at all.
    void setElevation(int elevation);

private:
    int _elevation = 0;
};

} // namespace pendrel::app
