/*
 * Shows plain text that can be selected by mouse or keyboard, and replaces the label's context
 * menu and its copy and select-all keys. The menu and the shortcut both end in copy(), which hands
 * the text to the clipboard guard; other keys go on to QLabel.
 */
#include "widgets/SelectableText.h"

#include "platform/Services.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace pendrel::app {

SelectableText::SelectableText(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
}

void SelectableText::copy()
{
    const QString chosen = hasSelectedText() ? selectedText() : text();
    Services::instance().clipboardGuard().copySecret(chosen);
}

void SelectableText::selectAll()
{
    // The text is plain, so its length is also the number of characters that can be selected.
    setSelection(0, static_cast<int>(text().size()));
}

QMenu *SelectableText::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy"), this, &SelectableText::copy);
    menu->addAction(QStringLiteral("Select All"), this, &SelectableText::selectAll);
    return menu;
}

void SelectableText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SelectableText::keyPressEvent(QKeyEvent *event)
{
    // The label's own copy would bypass the secret marking.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace pendrel::app
