#include "widgets/DecorativeGlyph.h"

namespace pendrel::app {

DecorativeGlyph::DecorativeGlyph(QChar glyph, QWidget *parent) : QLabel(parent)
{
    // The text is set here rather than through QLabel's constructor, so that
    // an accessible interface made for the change is already this class's.
    setText(glyph);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace pendrel::app
