#pragma once
// Read-only text the user can select and copy, e.g. an account's settings.
// Its context menu offers "Copy" and "Select All" only, and copies go to the
// clipboard marked as secret, so clipboard managers keep no history of them.

#include <QLabel>

class QMenu;

namespace pendrel::app {

class SelectableText : public QLabel {
    Q_OBJECT
public:
    explicit SelectableText(const QString &text, QWidget *parent = nullptr);

    // The selection, or the whole text when nothing is selected.
    void copy();
    void selectAll();
    // The context menu, owned by the caller.
    QMenu *createContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace pendrel::app
