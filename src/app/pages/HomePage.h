#pragma once
// The home screen: the logo bar, with the gear button that opens the
// settings ("/settings") and the lock button at its right end; a body 100
// units less high than the window with the search field over the grid of live code cards (or the
// empty-list placeholder while nothing is stored); the footer links; and the floating action menu
// in its corner. The list follows the account store by itself.
//
// From the keyboard: Ctrl+F, or "/" outside a text field, goes to the search
// field; Escape there clears it; Down goes from it to the first card and Up
// from the first row back to it; Ctrl+N opens "Enter a setup key"; Ctrl+V
// outside the search field, and a drop of files, images or links, opens the
// import screen with what was pasted or dropped read. Tab runs
// in reading order: the top bar's buttons, the search field, each card and
// its controls, the action menu, the footer links. When a card's account
// dialog closes, the focus goes back to that card, or, if the card has gone,
// to the card now in its place, else to the search field.
//
// The screen does not lock the app itself: its lock button asks the shell to
// (lockRequested).

#include "pages/HomeAccountList.h"
#include "store/ChangeNotices.h"

#include <QWidget>
#include <memory>

class QLineEdit;

namespace pendrel {
class AccountBox;
}

namespace pendrel::app {

class ActionFabComponent;
class BlankComponent;
class ImportPage;
class TimerHandle;
class VirtualCardGrid;

class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int searchThrottleMilliseconds = 1000;
    static constexpr int cardHeight = 185;
    static constexpr int cardSpacing = 20;

    explicit HomePage(AccountBox &accounts, QWidget *parent = nullptr);
    ~HomePage() override;

    // Grid columns for a window width: 4 at desktop width from 1300, else 3;
    // 2 at tablet width; 1 at phone width.
    static int columnsFor(int windowWidth);

    ActionFabComponent *actionMenu() const { return _fab; }
    QLineEdit *searchField() const { return _search; }
    VirtualCardGrid *grid() const { return _grid; }
    // The placeholder, while it is shown.
    BlankComponent *blank() const { return _blank; }
    bool searchReady() const { return _searchReady; }

Q_SIGNALS:
    // The list was built again from the store and the search text.
    void listRebuilt();
    // The user pressed the lock button.
    void lockRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *buildSearchRow(QWidget *parent);
    QWidget *buildFooter();
    QWidget *makeCard(qint64 key, QWidget *parent);
    void onSearchChanged();
    void focusSearch();
    void clearSearch();
    void returnFocusAfterDialog(qint64 id, int index);
    void rebuildList();
    void showPlaceholderIfEmpty();
    void openLink(const QString &path);
    ImportPage *openImport();

    AccountBox &_box;
    QWidget *_appBar = nullptr;
    QWidget *_body = nullptr;
    QWidget *_searchRow = nullptr;
    QLineEdit *_search = nullptr;
    VirtualCardGrid *_grid = nullptr;
    BlankComponent *_blank = nullptr;
    QWidget *_footer = nullptr;
    ActionFabComponent *_fab = nullptr;

    HomeAccountList _accounts;
    bool _searchReady = true;
    std::unique_ptr<TimerHandle> _searchRedraw;
    // Last, so that it ends before anything its listener touches.
    Subscription _storeWatch;
};

} // namespace pendrel::app
