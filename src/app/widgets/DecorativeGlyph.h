#pragma once
// An icon-font glyph that only decorates the control it sits in (the
// magnifier of a search field, the arrow of a drop-down). Assistive tools
// skip it: the control it decorates already says what it is.

#include <QLabel>

namespace pendrel::app {

class DecorativeGlyph : public QLabel {
    Q_OBJECT
public:
    explicit DecorativeGlyph(QChar glyph, QWidget *parent = nullptr);
};

} // namespace pendrel::app
