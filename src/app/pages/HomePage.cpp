#include "pages/HomePage.h"

#include "pages/ImportPage.h"
#include "stores/ImportInputs.h"

#include "components/ActionFabComponent.h"
#include "components/BlankComponent.h"
#include "components/OTPCollectionComponent.h"
#include "platform/Services.h"
#include "store/AccountBox.h"
#include "themes/AppTheme.h"
#include "utils/SharedControls.h"
#include "widgets/DecorativeGlyph.h"
#include "widgets/HintLineEdit.h"
#include "widgets/LinkLabel.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/Navigator.h"
#include "widgets/TabStops.h"
#include "widgets/VirtualCardGrid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {
constexpr int appBarHeight = 64;
// The body is this much less high than the window; the footer sits below it.
constexpr int bodyShortfall = 100;
constexpr int footerHeight = bodyShortfall - appBarHeight;
// The menu's area at the bottom-right corner of the screen; its entries
// reach out to the left of it.
constexpr int fabAreaWidth = 150;
constexpr int fabAreaHeight = 550;
constexpr int fabEntryReach = 150;
constexpr int fabMargin = 16;
constexpr int wideDesktop = 1300;

QString counted(quint64 count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString recoveryMessage(const StoreRecovery &recovery)
{
    const QString damage =
        QStringLiteral("The account file was damaged: %1 could not be read and %2 recovered.")
            .arg(counted(recovery.damagedBytes, "byte", "bytes"),
                 counted(quint64(recovery.recoveredAccounts), "account was", "accounts were"));
    if (!recovery.damagedCopyPath.isEmpty())
        return damage +
               QStringLiteral(" The original file was kept at %1.").arg(recovery.damagedCopyPath);
    return damage + QStringLiteral(" The original file could not be copied (%1), so it was left "
                                   "as it is and changes cannot be saved.")
                        .arg(recovery.copyFailure);
}
} // namespace

int HomePage::columnsFor(int windowWidth)
{
    switch (widthClassOf(windowWidth)) {
    case WidthClass::Desktop:
        return windowWidth >= wideDesktop ? 4 : 3;
    case WidthClass::Tablet:
        return 2;
    case WidthClass::Phone:
        break;
    }
    return 1;
}

HomePage::HomePage(AccountBox &accounts, QWidget *parent) : QWidget(parent), _box(accounts)
{
    setObjectName(QStringLiteral("homePage"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("page", true);
    setAcceptDrops(true);

    _appBar = customAppBar(this);
    QToolButton *settings = addAppBarAction(_appBar, icon::settings, QStringLiteral("Settings"),
                                            QStringLiteral("settingsButton"));
    connect(settings, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(QStringLiteral("/settings"));
    });
    QToolButton *lock =
        addAppBarAction(_appBar, icon::lock, QStringLiteral("Lock"), QStringLiteral("lockButton"));
    connect(lock, &QToolButton::clicked, this, &HomePage::lockRequested);
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("homeBody"));
    auto *bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    _searchRow = buildSearchRow(_body);
    bodyLayout->addWidget(_searchRow);
    _grid = new VirtualCardGrid(
        _accounts, [this](qint64 key, QWidget *cardParent) { return makeCard(key, cardParent); },
        [](QWidget *card) { static_cast<OTPCollectionComponent *>(card)->refresh(); }, _body);
    _grid->setObjectName(QStringLiteral("cardGrid"));
    _grid->setCardHeight(cardHeight);
    _grid->setSpacing(cardSpacing);
    // Room below the last row so that it can scroll clear of the menu button.
    _grid->setPadding(QMargins(20, 4, 20, 64));
    bodyLayout->addWidget(_grid, 1);

    _footer = buildFooter();
    _fab = customFabWidget(this);
    _fab->resize(fabAreaWidth + fabEntryReach, fabAreaHeight);

    connect(&_accounts, &CardGridModel::idsChanged, this, &HomePage::showPlaceholderIfEmpty);
    rebuildList();
    // A whole delivery at once, so a restore of many accounts redraws the
    // grid once. A change of the store lists the accounts that pass the
    // search field's text of that moment; while that is the text of the
    // last redraw, following the changes alone gives the same list. This is
    // no redraw of the screen: the search throttle keeps its own.
    _storeWatch = _box.watchBatches([this](std::span<const BoxChange> changes) {
        if (_search->text() == _accounts.search()) {
            _accounts.apply(changes);
            return;
        }
        _accounts.rebuild(_box.values(), _search->text());
        showPlaceholderIfEmpty();
    });

    // Damage the store skipped at start is told once, on the first home
    // screen after login.
    if (const std::optional<StoreRecovery> recovery = _box.takeRecovery())
        customSnackBar(this, recoveryMessage(*recovery), QStringLiteral("error"));
}

HomePage::~HomePage() = default;

QWidget *HomePage::buildSearchRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 16, 20, 16);
    _search = new HintLineEdit(row);
    _search->setObjectName(QStringLiteral("searchField"));
    _search->setPlaceholderText(QStringLiteral("Search..."));
    _search->setAccessibleName(QStringLiteral("Search"));
    // The magnifier sits inside the field's start; the text begins after it.
    auto *magnifier = new DecorativeGlyph(icon::search, _search);
    magnifier->setObjectName(QStringLiteral("searchIcon"));
    magnifier->setFont(AppTheme::iconFont(22));
    auto *inner = new QHBoxLayout(_search);
    inner->setContentsMargins(12, 0, 0, 0);
    inner->addWidget(magnifier);
    inner->addStretch(1);
    _search->setTextMargins(28, 0, 0, 0);
    connect(_search, &QLineEdit::textChanged, this, &HomePage::onSearchChanged);
    layout->addWidget(_search);
    return row;
}

QWidget *HomePage::buildFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("homeFooter"));
    auto *layout = new QHBoxLayout(footer);
    // One line of text, centred in the footer's area left of the action menu.
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    const struct {
        const char *name;
        QString text;
        QString path;
    } links[] = {
        {"termsLink", QStringLiteral("Terms of Service"), QStringLiteral("/en/terms")},
        {"privacyLink", QStringLiteral("Privacy"), QStringLiteral("/en/privacy")},
        {"helpLink", QStringLiteral("Help"), QStringLiteral("/en/otp/help")},
    };
    bool first = true;
    for (const auto &link : links) {
        if (!first)
            layout->addWidget(new QLabel(QStringLiteral("     "), footer));
        first = false;
        auto *label = new LinkLabel(link.text, footer);
        label->setObjectName(QLatin1String(link.name));
        connect(label, &LinkLabel::clicked, this, [this, path = link.path] { openLink(path); });
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return footer;
}

QWidget *HomePage::makeCard(qint64 key, QWidget *parent)
{
    OTPCollectionPtr record = _accounts.recordFor(key);
    if (!record)
        return nullptr;
    auto *card = new OTPCollectionComponent(std::move(record), parent);
    connect(card, &OTPCollectionComponent::accountDialogOpened, this,
            [this, key](ModalDialogHost *dialog) {
                const auto &ids = _grid->ids();
                const auto index =
                    static_cast<int>(std::find(ids.begin(), ids.end(), key) - ids.begin());
                connect(dialog, &ModalDialogHost::closed, this,
                        [this, key, index] { returnFocusAfterDialog(key, index); });
            });
    return card;
}

void HomePage::returnFocusAfterDialog(qint64 id, int index)
{
    // A save or remove has queued the store's notice by now; once it has
    // redrawn the list, the card (or its successor) is in place.
    QMetaObject::invokeMethod(
        this,
        [this, id, index] {
            const auto &ids = _grid->ids();
            const auto found = std::find(ids.begin(), ids.end(), id);
            const int at = found != ids.end() ? static_cast<int>(found - ids.begin()) : index;
            if (_grid->focusCardAt(at, Qt::PopupFocusReason))
                return;
            if (_search->isVisible())
                _search->setFocus(Qt::PopupFocusReason);
            else
                setFocus(Qt::PopupFocusReason);
        },
        Qt::QueuedConnection);
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    _appBar->setGeometry(0, 0, w, appBarHeight);
    _body->setGeometry(0, appBarHeight, w, std::max(0, h - bodyShortfall));
    _footer->setGeometry(0, h - footerHeight, std::max(0, w - fabAreaWidth), footerHeight);
    _grid->setColumns(columnsFor(w));
    _fab->move(w - _fab->width() - fabMargin, h - _fab->height() - fabMargin);
    _footer->raise();
    _fab->raise();
}

void HomePage::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused control has no use for arrive here. A text field
    // types "/" itself.
    QWidget *focus = window()->focusWidget();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->matches(QKeySequence::Find) || event->text() == QLatin1String("/")) {
        focusSearch();
    } else if (event->matches(QKeySequence::New)) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(QStringLiteral("/setup"));
    } else if (event->matches(QKeySequence::Paste)) {
        // The search field pastes for itself; anywhere else the clipboard
        // is read for import.
        if (ImportPage *page = openImport())
            page->paste();
    } else if (focus == _search && plain && event->key() == Qt::Key_Escape &&
               !_search->text().isEmpty()) {
        clearSearch();
    } else if (focus == _search && plain && event->key() == Qt::Key_Down) {
        _grid->focusCardAt(0, Qt::OtherFocusReason);
    } else if (plain && event->key() == Qt::Key_Up && _grid->focusedIndex() >= 0 &&
               _search->isVisible()) {
        // The grid passes on Up from its first row.
        focusSearch();
    } else {
        QWidget::keyPressEvent(event);
    }
}

ImportPage *HomePage::openImport()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return nullptr;
    navigator->push(QStringLiteral("/import"));
    return qobject_cast<ImportPage *>(navigator->currentPage());
}

void HomePage::dragEnterEvent(QDragEnterEvent *event)
{
    if (ImportInputs::canTake(*event->mimeData()))
        event->acceptProposedAction();
}

void HomePage::dropEvent(QDropEvent *event)
{
    // Read now: the dropped data is gone once the event returns.
    if (ImportPage *page = openImport()) {
        page->addMimeData(*event->mimeData());
        event->acceptProposedAction();
    }
}

bool HomePage::focusNextPrevChild(bool next)
{
    // The page's tab stops in reading order, with the grid as one stop that
    // walks its cards itself: it has widgets for the cards in view only.
    std::vector<QWidget *> stops = tabStopsIn(_appBar);
    const std::vector<QWidget *> search = tabStopsIn(_searchRow);
    stops.insert(stops.end(), search.begin(), search.end());
    if (_blank) {
        const std::vector<QWidget *> blank = tabStopsIn(_blank);
        stops.insert(stops.end(), blank.begin(), blank.end());
    }
    stops.push_back(_grid);
    for (QWidget *part : {static_cast<QWidget *>(_fab), _footer}) {
        const std::vector<QWidget *> more = tabStopsIn(part);
        stops.insert(stops.end(), more.begin(), more.end());
    }

    QWidget *focus = window()->focusWidget();
    const bool inGrid = focus && (focus == _grid || _grid->isAncestorOf(focus));
    const auto found = std::find(stops.begin(), stops.end(), inGrid ? _grid : focus);
    // From outside the stops (the page itself), Tab starts at the first.
    const auto size = static_cast<qsizetype>(stops.size());
    qsizetype at = found != stops.end() ? found - stops.begin() : (next ? -1 : size);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // Round the page, the way Tab goes round a window; an empty or hidden
    // grid is passed over.
    for (qsizetype step = 0; step < size; ++step) {
        at = ((at + (next ? 1 : -1)) % size + size) % size;
        QWidget *stop = stops[std::size_t(at)];
        if (stop != _grid) {
            focusTabStop(stop, next);
            return true;
        }
        if (_grid->isVisible() &&
            _grid->focusCardAt(next ? 0 : static_cast<int>(_grid->ids().size()) - 1, reason, !next))
            return true;
    }
    // Nothing on show takes the focus (the page is being hidden): the
    // window's own order applies.
    return QWidget::focusNextPrevChild(next);
}

void HomePage::focusSearch()
{
    // Hidden with the placeholder, while nothing is stored.
    if (!_search->isVisible())
        return;
    _search->setFocus(Qt::ShortcutFocusReason);
    _search->selectAll();
}

void HomePage::clearSearch()
{
    // At once, not after the throttle: the throttle spares the list a
    // redraw per keystroke while the user types, and clearing is a single
    // deliberate key whose result should show straight away.
    _search->clear();
    _searchRedraw.reset();
    _searchReady = true;
    rebuildList();
}

void HomePage::onSearchChanged()
{
    // The list follows typing at most once a second, one second after the
    // first change of a burst, with the text of that moment.
    if (!_searchReady)
        return;
    _searchReady = false;
    _searchRedraw = Services::instance().timers().singleShot(searchThrottleMilliseconds, [this] {
        rebuildList();
        _searchReady = true;
    });
}

void HomePage::rebuildList()
{
    // A redraw of the screen redraws the cards that stay.
    _accounts.rebuild(_box.values(), _search->text());
    showPlaceholderIfEmpty();
    Q_EMIT listRebuilt();
}

void HomePage::showPlaceholderIfEmpty()
{
    const bool empty = _accounts.search().isEmpty() && _accounts.isEmpty();
    _searchRow->setVisible(!empty);
    _grid->setVisible(!empty);
    if (empty && !_blank) {
        _blank = new BlankComponent(this, _body);
        static_cast<QVBoxLayout *>(_body->layout())->addWidget(_blank, 1);
    } else if (!empty && _blank) {
        delete _blank;
        _blank = nullptr;
    }
}

void HomePage::openLink(const QString &path)
{
    const QUrl url(Services::instance().settings().websiteBaseUrl + path);
    if (url.isValid())
        Services::instance().urls().openUrl(url);
}

} // namespace pendrel::app
