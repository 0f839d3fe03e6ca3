/*
 * Builds an account's dialog in stages and applies its changes to the shared record. The
 * constructor makes only the name field and the details button; showDetails() appends the rows
 * from buildDetails(), which also prepares a hidden QR panel, and showQrCode() fills that panel
 * and sets the link that copyLink() needs. Each stage runs once, guarded by its button's pointer,
 * which is null before the button exists and again after it is used. save() and remove() act on
 * the record, close the dialog on success, and on a PendrelError leave it open with a message.
 */
#include "components/OTPAccountDialog.h"

#include "common/Errors.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "platform/Services.h"
#include "themes/AppTheme.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/SelectableText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pendrel::app {

namespace {

// One label and value pair of the details.
void addDetail(QVBoxLayout *layout, QWidget *parent, const QString &label, const QString &value)
{
    // Title and value are two widgets in the same column, so the 8 units after the value are what
    // separates one pair from the next.
    auto *title = new QLabel(label, parent);
    title->setObjectName(QStringLiteral("detailLabel"));
    AppTheme::setTextRole(title, "titleMedium");
    auto *text = new SelectableText(value, parent);
    text->setObjectName(QStringLiteral("detailValue"));
    AppTheme::setTextRole(text, "bodyLarge");
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(8);
}

// The least side of the drawn QR code, for a phone's camera to read it
// easily from a screen.
constexpr int qrCodePixels = 200;

QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The record must not be null: its name is read right here. The parameter is moved from, so the
// body has to use _record.
OTPAccountDialog::OTPAccountDialog(OTPCollectionPtr record, QWidget *parent)
    : QWidget(parent), _record(std::move(record))
{
    setObjectName(QStringLiteral("accountDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Edit Account"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    AppTheme::setTextRole(title, "titleLarge");
    auto *check = new QToolButton(this);
    check->setObjectName(QStringLiteral("saveButton"));
    check->setProperty("iconButton", true);
    check->setText(icon::check);
    check->setAccessibleName(QStringLiteral("Save"));
    check->setCursor(Qt::PointingHandCursor);
    connect(check, &QToolButton::clicked, this, &OTPAccountDialog::save);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(check);
    layout->addLayout(titleRow);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("dialogDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    _formLayout = new QVBoxLayout;
    _formLayout->setSpacing(12);
    _name = new FormField(
        QStringLiteral("accountName"),
        {.label = QStringLiteral("Account name"), .hint = QStringLiteral("Enter account name")},
        this);
    _name->setText(_record->accountName);
    // The inner rule returns a message to reject the text and nullopt to accept it; limitedTo adds
    // the length limit around it. save() relies on both through _form.validate(), so a field left
    // out of _form would be stored unchecked.
    _name->setValidator(limitedTo(textLimits::accountName, [](const QString &text) {
        return text.isEmpty() ? std::optional(QStringLiteral("Account name is required"))
                              : std::nullopt;
    }));
    _form.add(_name);
    _formLayout->addWidget(_name);
    // The name field takes the keyboard when the dialog opens.
    setFocusProxy(_name->lineEdit());

    _showDetails = new QPushButton(QStringLiteral("Show Details"), this);
    _showDetails->setObjectName(QStringLiteral("showDetailsButton"));
    _showDetails->setFlat(true);
    _showDetails->setCursor(Qt::PointingHandCursor);
    connect(_showDetails, &QPushButton::clicked, this, &OTPAccountDialog::showDetails);
    _formLayout->addWidget(_showDetails, 0, Qt::AlignLeft);
    // Kept as a member because showDetails() later appends to it: the details then land under the
    // name field and above the stretch that takes up the spare height.
    layout->addLayout(_formLayout);
    layout->addStretch(1);
}

// Called once, from showDetails(). Besides returning the widget it sets _showQrCode and _qrCode,
// and through buildQrCode() also _qrImage and _copyLink, which are all null until then. The rows
// are copies of the values at this moment and do not follow later changes of the record.
QWidget *OTPAccountDialog::buildDetails()
{
    const OTPCollection &record = *_record;
    auto *details = new QWidget(this);
    details->setObjectName(QStringLiteral("accountDetails"));
    auto *layout = new QVBoxLayout(details);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (isIssuerAdded(record.issuerName))
        addDetail(layout, details, QStringLiteral("Issuer"), record.issuerName);
    addDetail(layout, details, QStringLiteral("Secret key"), record.secretKey);
    // The period belongs to totp and the counter to hotp, so at most one of the two rows appears;
    // a record of another type gets neither, but still shows its type under Method.
    if (record.otpType == QLatin1String("totp"))
        addDetail(layout, details, QStringLiteral("Period in seconds (30-60)"),
                  QString::number(record.periodSeconds));
    if (record.otpType == QLatin1String("hotp"))
        addDetail(layout, details, QStringLiteral("Current Counter"),
                  QString::number(record.currentCounter));
    addDetail(layout, details, QStringLiteral("Algorithm"), record.algorithm);
    addDetail(layout, details, QStringLiteral("Digits"), QString::number(record.otpLength));
    addDetail(layout, details, QStringLiteral("Method"), record.otpType.toUpper());

    _showQrCode =
        flatButton(QStringLiteral("Show QR code"), QStringLiteral("showQrCodeButton"), details);
    connect(_showQrCode, &QPushButton::clicked, this, &OTPAccountDialog::showQrCode);
    layout->addWidget(_showQrCode, 0, Qt::AlignLeft);
    _qrCode = buildQrCode(details);
    layout->addWidget(_qrCode);

    auto *remove = flatButton(QStringLiteral("Remove"), QStringLiteral("removeButton"), details);
    remove->setProperty("role", QStringLiteral("danger"));
    connect(remove, &QPushButton::clicked, this, &OTPAccountDialog::remove);
    layout->addWidget(remove, 0, Qt::AlignHCenter);
    return details;
}

QWidget *OTPAccountDialog::buildQrCode(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("qrCodePanel"));
    // Hidden explicitly, so it stays hidden when the details around it are shown; showQrCode()
    // reveals it once it has content.
    panel->hide();
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);
    _qrImage = new QLabel(panel);
    _qrImage->setObjectName(QStringLiteral("qrCodeImage"));
    // The same label holds either the code's picture or a sentence that explains its absence.
    // Wrapping serves the sentence, and plain text keeps characters in an error message from being
    // read as markup.
    _qrImage->setWordWrap(true);
    _qrImage->setTextFormat(Qt::PlainText);
    AppTheme::setTextRole(_qrImage, "bodyMedium");
    layout->addWidget(_qrImage, 0, Qt::AlignLeft);
    _copyLink = flatButton(QStringLiteral("Copy link"), QStringLiteral("copyLinkButton"), panel);
    connect(_copyLink, &QPushButton::clicked, this, &OTPAccountDialog::copyLink);
    layout->addWidget(_copyLink, 0, Qt::AlignLeft);
    return panel;
}

void OTPAccountDialog::showQrCode()
{
    // Like the details: the control goes once pressed, the code is drawn once.
    if (!_showQrCode)
        return;
    // Read before hide(), because hiding the focused button makes Qt move the focus elsewhere.
    const bool hadFocus = window()->focusWidget() == _showQrCode;
    _showQrCode->hide();
    // This slot runs inside the button's own clicked signal, so deleting it at once would destroy
    // the sender while it is still emitting. The pointer is cleared right away, as the guard above
    // tests it.
    _showQrCode->deleteLater();
    _showQrCode = nullptr;
    try {
        // If this throws, the assignment does not happen and _link stays empty, which also makes
        // copyLink() do nothing.
        _link = keyUriFor(_record->fields());
    } catch (const ImportError &error) {
        // No link to show or copy; say why in the code's place.
        _qrImage->setText(error.message());
        _copyLink->hide();
        _qrCode->show();
        return;
    }
    const QImage code = Services::instance().qrCodec().encode(_link);
    // An image that could not be made leaves _link set, so the copy button stays usable as the
    // message suggests.
    if (code.isNull()) {
        _qrImage->setText(QStringLiteral("The link is too long for a QR code. Copy it instead."));
    } else {
        // Whole pixels per module and no smoothing keep the modules sharp;
        // the code carries its own white quiet zone, so it reads on any theme.
        const int side = std::max(code.width(), code.height());
        // Rounds up, so the drawn side reaches at least qrCodePixels: a 45-pixel image gives (200
        // + 44) / 45 = 5 and is drawn at 225. An image already 200 or wider gets factor 1 and
        // keeps its size.
        const int factor = std::max(1, (qrCodePixels + side - 1) / side);
        _qrImage->setPixmap(QPixmap::fromImage(
            code.scaled(code.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        _qrImage->setAccessibleName(QStringLiteral("QR code of the account"));
    }
    _qrCode->show();
    // Pressing the button from the keyboard removed it, so the focus goes on to the next useful
    // control; if the focus was elsewhere it is left alone.
    if (hadFocus)
        _copyLink->setFocus(Qt::TabFocusReason);
}

void OTPAccountDialog::copyLink()
{
    // Empty until showQrCode() has produced a link, and still empty if that failed.
    if (_link.isEmpty())
        return;
    // The link holds the secret: copied like a code, and cleared again.
    Services::instance().clipboardGuard().copySecret(_link);
    customSnackBar(this, QStringLiteral("Link copied to clipboard"), QStringLiteral("info"));
}

void OTPAccountDialog::showDetails()
{
    // The control goes once pressed; the details are made once.
    if (!_showDetails)
        return;
    _showDetails->hide();
    // Deferred for the same reason as in showQrCode(): the button may be the sender of the signal
    // being handled.
    _showDetails->deleteLater();
    _showDetails = nullptr;
    _formLayout->addWidget(buildDetails());
}

void OTPAccountDialog::save()
{
    if (!_form.validate())
        return;
    // save() on the record takes no name, so the new one must be put into the record first; this
    // copy allows the change to be undone if storing fails.
    const QString storedName = _record->accountName;
    _record->accountName = _name->text();
    try {
        _record->save();
    } catch (const PendrelError &error) {
        // Not stored: keep the stored name, leave the dialog open and say why.
        _record->accountName = storedName;
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }
    customSnackBar(this, _record->accountName + QStringLiteral(" has been updated."),
                   QStringLiteral("info"));
    close();
}

void OTPAccountDialog::remove()
{
    // Copied before the removal, so the message does not depend on what remove() leaves in the
    // record.
    const QString storedName = _record->accountName;
    try {
        _record->remove();
    } catch (const PendrelError &error) {
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }
    close();
    customSnackBar(this, storedName + QStringLiteral(" has been removed."), QStringLiteral("info"));
}

// Hides QWidget::close(), which would act on this widget alone; here the surrounding dialog host
// is closed. Without a host the call does nothing.
void OTPAccountDialog::close()
{
    if (ModalDialogHost *host = ModalDialogHost::of(this))
        host->close();
}

} // namespace pendrel::app
