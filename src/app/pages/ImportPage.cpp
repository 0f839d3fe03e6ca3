/*
 * Collects accounts from a chosen file, the clipboard, the screens or a drop, lists what was
 * found, and adds the ticked ones to the account store. The ways in all put their data into
 * _inputs and then call showFindings, which rebuilds the list from the whole of it. _candidates
 * and _checks run side by side, one entry per account row, and _unticked carries the user's
 * choices from one rebuild to the next. Nothing reaches the store until importChosen reads the
 * ticks. HomePage drives the same path through paste and addMimeData.
 */
#include "pages/ImportPage.h"

#include "import/ImportError.h"
#include "platform/Services.h"
#include "store/AccountBox.h"
#include "themes/AppTheme.h"
#include "time/Clock.h"
#include "utils/SharedControls.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {

// Issuer "Acme" with account "bob" gives "Acme: bob"; an issuer that isIssuerAdded turns down
// leaves just "bob".
QString displayName(const OTPCollectionFields &account)
{
    const QString name =
        account.accountName.isEmpty() ? QStringLiteral("(no account name)") : account.accountName;
    if (!isIssuerAdded(account.issuerName))
        return name;
    // Both values go in with one arg call, so a "%2" inside an issuer's name stays as text and is
    // not replaced by the account name.
    return QStringLiteral("%1: %2").arg(account.issuerName, name);
}

// The type is compared without regard to case. Only HOTP shows its counter; any other type shows
// its period, so "totp" with 6 digits, 30 seconds and SHA1 reads "TOTP · 6 digits · every 30 s ·
// SHA1".
QString details(const OTPCollectionFields &account)
{
    const bool hotp = account.otpType.compare(QLatin1String("hotp"), Qt::CaseInsensitive) == 0;
    const QString step = hotp ? QStringLiteral("counter %1").arg(account.currentCounter)
                              : QStringLiteral("every %1 s").arg(account.periodSeconds);
    return QStringLiteral("%1 · %2 digits · %3 · %4")
        .arg(account.otpType.toUpper())
        .arg(account.otpLength)
        .arg(step, account.algorithm);
}

// Identifies an account across readings of the inputs, to keep its tick.
QString identity(const OTPCollectionFields &account)
{
    // The null character keeps the field borders distinct: issuer "ab" with name "c" must not
    // equal issuer "a" with name "bc". Digits, period and algorithm are left out, so a difference
    // in those alone does not make another identity.
    return QStringList{account.otpType, account.issuerName, account.accountName, account.secretKey}
        .join(QChar(0));
}

// Text from outside the app is shown as it is, never as markup.
QLabel *plainLabel(const QString &text, const char *role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel by default detects rich text by itself, so the format has to be set for each label
    // that shows imported names or messages.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::setTextRole(label, role);
    return label;
}

QPushButton *sourceButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setProperty("outlined", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ImportPage::ImportPage(AccountBox &accounts, QWidget *parent)
    : GridPage(QStringLiteral("importPage"), parent), _accounts(accounts)
{
    setTopBar(customAppBar(this, QStringLiteral("Import"), QStringLiteral("small_screen")));
    setAcceptDrops(true);

    addBackRow();
    grid()->addWidget(
        makeIntroduction(
            QStringLiteral("import"), QStringLiteral("Import"),
            {QStringLiteral("Add accounts from QR codes, otpauth:// links or another app's "
                            "export."),
             QStringLiteral("Choose a file, paste with Ctrl+V, drop a file or an image on this "
                            "window, or scan the QR codes on your screen. You see what was found "
                            "before anything is added.")}),
        {.xs = 12, .md = 6});
    grid()->addWidget(buildForm(), {.xs = 12, .md = 6});
    // Has to come after buildForm, whose list, layout and buttons it uses. With no inputs yet it
    // shows the empty notice and hides the clear button.
    showFindings();
}

QWidget *ImportPage::buildForm()
{
    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;

    auto *sources = new QWidget(card);
    auto *sourcesLayout = new QHBoxLayout(sources);
    sourcesLayout->setContentsMargins(0, 0, 0, 0);
    sourcesLayout->setSpacing(12);
    QPushButton *choose =
        sourceButton(QStringLiteral("Choose a file…"), QStringLiteral("chooseFileButton"), sources);
    QPushButton *paste =
        sourceButton(QStringLiteral("Paste"), QStringLiteral("pasteButton"), sources);
    QPushButton *scan = sourceButton(QStringLiteral("Scan the screen"),
                                     QStringLiteral("scanScreenButton"), sources);
    connect(choose, &QPushButton::clicked, this, &ImportPage::chooseFile);
    connect(paste, &QPushButton::clicked, this, &ImportPage::paste);
    connect(scan, &QPushButton::clicked, this, &ImportPage::scanScreens);
    sourcesLayout->addWidget(choose);
    sourcesLayout->addWidget(paste);
    sourcesLayout->addWidget(scan);
    sourcesLayout->addStretch(1);
    form.fields->addWidget(sources);
    // These two are kept for showFindings: the choose button takes the focus when the focused row
    // is deleted, and the scan button is where the tab order enters the list.
    _chooseButton = choose;
    _scanButton = scan;

    // Holds only what showFindings creates, so a rebuild can empty its layout completely without
    // touching the buttons around it.
    _list = new QWidget(card);
    _list->setObjectName(QStringLiteral("importList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(8);
    form.fields->addWidget(_list);

    QPushButton *clear = new QPushButton(QStringLiteral("Clear list"), card);
    clear->setObjectName(QStringLiteral("clearListButton"));
    clear->setProperty("outlined", true);
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QPushButton::clicked, this, &ImportPage::clearList);
    form.fields->addWidget(clear, 0, Qt::AlignLeft);
    _clearButton = clear;

    QPushButton *submit =
        addSubmitButton(form, QStringLiteral("IMPORT"), QStringLiteral("importButton"));
    connect(submit, &QPushButton::clicked, this, &ImportPage::importChosen);
    _submit = submit;
    focusOnShow(choose);
    return form.column;
}

void ImportPage::chooseFile()
{
    const std::optional<QString> path =
        Services::instance().fileDialogs().openFile(QStringLiteral("File Picker"));
    // No path means no file was chosen; the list and its ticks stay as they are.
    if (!path)
        return;
    _inputs.addFile(*path);
    showFindings();
}

// Besides the button and Ctrl+V on this page, HomePage calls this on the page it has just opened.
void ImportPage::paste()
{
    _inputs.addClipboard();
    showFindings();
}

void ImportPage::scanScreens()
{
    _inputs.addScreens();
    showFindings();
}

// Called with a drop event's data, from here and from HomePage. That data does not outlive the
// event, so the reference must not be kept for later.
void ImportPage::addMimeData(const QMimeData &mime)
{
    _inputs.addMimeData(mime);
    showFindings();
}

void ImportPage::clearList()
{
    _inputs.clear();
    _unticked.clear();
    showFindings();
    // The clear button that was just pressed is hidden by now, so the focus needs a new place.
    _chooseButton->setFocus(Qt::OtherFocusReason);
}

// The order matters: save the ticks, note the focus, delete the old rows, then read the inputs
// again and build new rows. Rows are deleted at once, so this must not be called from a signal or
// event handler of a widget inside the list.
void ImportPage::showFindings()
{
    // Ticks the user changed survive the redraw.
    for (std::size_t i = 0; i < _checks.size(); ++i) {
        // An account that is already in the store has a null entry here, as its row has no box.
        if (_checks[i] == nullptr)
            continue;
        // Index i still pairs the old box with the old candidate. Once _candidates is replaced
        // below, the same index may mean another account.
        const QString id = identity(_candidates[i].fields);
        if (_checks[i]->isChecked())
            _unticked.remove(id);
        else
            _unticked.insert(id);
    }
    // Asked before the rows go, because deleting the focused box loses the focus and with it the
    // answer.
    const bool listHadFocus = _list->isAncestorOf(window()->focusWidget());
    _checks.clear();
    // Taking an item out of the layout frees neither the item nor its widget, so both are deleted.
    // The next item then moves up to position 0, until takeAt returns null.
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    const ImportFindings found = _inputs.findings();
    // The alreadyAdded marks compare with the store as it is now; they are not worked out again
    // until the next rebuild.
    _candidates = markAlreadyAdded(found.accounts, _accounts);

    if (_inputs.isEmpty()) {
        QLabel *empty =
            plainLabel(QStringLiteral("Nothing read yet. What you add is listed here first."),
                       "bodyMedium", _list);
        empty->setObjectName(QStringLiteral("importEmpty"));
        _listLayout->addWidget(empty);
    } else {
        // Counts rows without a box too: three candidates, one of them already added, give
        // "Accounts found: 3" over two boxes.
        addSection(QStringLiteral("Accounts found: %1").arg(_candidates.size()),
                   QStringLiteral("foundHeading"));
        for (std::size_t i = 0; i < _candidates.size(); ++i)
            addAccountRow(static_cast<int>(i));
        if (!found.skipped.empty()) {
            addSection(QStringLiteral("Skipped: %1").arg(found.skipped.size()),
                       QStringLiteral("skippedHeading"));
            for (const SkippedEntry &entry : found.skipped)
                addMessage(entry.name.isEmpty()
                               ? entry.reason
                               : QStringLiteral("%1 — %2").arg(entry.name, entry.reason),
                           false);
        }
        if (!found.problems.isEmpty()) {
            addSection(QStringLiteral("Problems: %1").arg(found.problems.size()),
                       QStringLiteral("problemsHeading"));
            for (const QString &problem : found.problems)
                addMessage(problem, true);
        }
    }
    _clearButton->setVisible(!_inputs.isEmpty());

    // The list's check boxes come between the input buttons and the
    // buttons below the list, in the order shown.
    QWidget *previous = _scanButton;
    // New boxes would otherwise come last in the tab order, being created last. With two boxes the
    // chain becomes scan, first box, second box, clear, import.
    for (QCheckBox *check : _checks) {
        if (check == nullptr)
            continue;
        QWidget::setTabOrder(previous, check);
        previous = check;
    }
    QWidget::setTabOrder(previous, _clearButton);
    QWidget::setTabOrder(_clearButton, _submit);
    if (listHadFocus)
        _chooseButton->setFocus(Qt::OtherFocusReason);
}

void ImportPage::addSection(const QString &heading, const QString &objectName)
{
    QLabel *label = plainLabel(heading, "titleMedium", _list);
    label->setObjectName(objectName);
    _listLayout->addWidget(label);
}

// Must be called once per candidate in rising index order, since the box is appended to _checks
// and has to land at this same index.
void ImportPage::addAccountRow(int index)
{
    const ImportCandidate &candidate = _candidates[std::size_t(index)];
    auto *row = new QWidget(_list);
    row->setObjectName(QStringLiteral("importRow%1").arg(index));
    auto *layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(0);

    const QString name = displayName(candidate.fields);
    QLabel *nameLabel = plainLabel(name, "labelLarge", row);
    nameLabel->setObjectName(QStringLiteral("importName"));
    QString detailText = details(candidate.fields);
    QCheckBox *check = nullptr;
    if (candidate.alreadyAdded) {
        detailText += QStringLiteral(" · already added");
        // Keeps the names of all rows in one column.
        auto *gap = new QWidget(row);
        gap->setFixedWidth(style()->pixelMetric(QStyle::PM_IndicatorWidth));
        layout->addWidget(gap, 0, 0);
    } else {
        check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("importCheck"));
        // An account seen for the first time is not in _unticked and so starts ticked.
        check->setChecked(!_unticked.contains(identity(candidate.fields)));
        check->setAccessibleName(name);
        check->setAccessibleDescription(detailText);
        check->setCursor(Qt::PointingHandCursor);
        layout->addWidget(check, 0, 0);
        // A click on the name ticks the box, as on a check box's own text.
        nameLabel->installEventFilter(this);
        nameLabel->setCursor(Qt::PointingHandCursor);
        // eventFilter finds the box to toggle through this buddy link.
        nameLabel->setBuddy(check);
    }
    // Appended even when null, to keep _checks in step with _candidates.
    _checks.push_back(check);
    layout->addWidget(nameLabel, 0, 1);
    QLabel *detailLabel = plainLabel(detailText, "bodyMedium", row);
    detailLabel->setObjectName(QStringLiteral("importDetails"));
    layout->addWidget(detailLabel, 1, 1);
    layout->setColumnStretch(1, 1);
    _listLayout->addWidget(row);
}

void ImportPage::addMessage(const QString &text, bool problem)
{
    QLabel *label = plainLabel(text, "bodyMedium", _list);
    label->setObjectName(problem ? QStringLiteral("importProblem")
                                 : QStringLiteral("importSkipped"));
    if (problem)
        label->setProperty("fieldError", true);
    _listLayout->addWidget(label);
}

// Installed only on the name labels of rows with a box. The handled release stops here; other
// events go on to the base class.
bool ImportPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            if (auto *check = qobject_cast<QCheckBox *>(label->buddy())) {
                check->toggle();
                return true;
            }
        }
    }
    return GridPage::eventFilter(watched, event);
}

void ImportPage::importChosen()
{
    std::vector<OTPCollectionFields> chosen;
    for (std::size_t i = 0; i < _candidates.size(); ++i) {
        if (_checks[i] != nullptr && _checks[i]->isChecked())
            chosen.push_back(_candidates[i].fields);
    }
    // Two cases end here: nothing was found at all, or there are rows but none is ticked, which
    // includes a list where every account is already added.
    if (chosen.empty()) {
        customSnackBar(this,
                       _candidates.empty() ? QStringLiteral("There is nothing to import yet.")
                                           : QStringLiteral("No account is ticked for import."),
                       QStringLiteral("error"));
        return;
    }
    int added = 0;
    try {
        added = importAccounts(chosen, _accounts, clock().nowLocal());
    } catch (const ImportError &error) {
        customSnackBar(this, error.message(), QStringLiteral("error"));
        // The page stays open with its list and ticks, so the user can change the choice and try
        // again.
        return;
    }
    // The message gives the count importAccounts returned, not the number of ticks.
    goHomeWithMessage(this, added == 1 ? QStringLiteral("1 account was imported.")
                                       : QStringLiteral("%1 accounts were imported.").arg(added));
}

void ImportPage::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused control has no use for arrive here: a text field
    // pastes Ctrl+V itself.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Key_Enter is the one on the numeric keypad. It carries the keypad modifier, which is why
    // plain ignores that modifier.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (plain && enter && qobject_cast<QPushButton *>(window()->focusWidget()) &&
               isAncestorOf(window()->focusWidget())) {
        // Outside a dialog a push button answers to Space but not to Enter by default, so the
        // click is made here, and only for a button within this page.
        static_cast<QPushButton *>(window()->focusWidget())->click();
    } else {
        GridPage::keyPressEvent(event);
    }
}

void ImportPage::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only after the drag was accepted, so dropEvent does not test the data
    // again.
    if (ImportInputs::canTake(*event->mimeData()))
        event->acceptProposedAction();
}

void ImportPage::dropEvent(QDropEvent *event)
{
    addMimeData(*event->mimeData());
    event->acceptProposedAction();
}

} // namespace pendrel::app
