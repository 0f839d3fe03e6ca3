#include "widgets/HintLineEdit.h"

#include <QStyle>

namespace pendrel::app {

HintLineEdit::HintLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setProperty("showsHint", true);
    connect(this, &QLineEdit::textChanged, this, &HintLineEdit::updateHintState);
}

void HintLineEdit::updateHintState()
{
    const bool showsHint = text().isEmpty();
    if (property("showsHint").toBool() == showsHint)
        return;
    setProperty("showsHint", showsHint);
    // Rules that select on a property only see its new value after a polish.
    style()->unpolish(this);
    style()->polish(this);
}

} // namespace pendrel::app
