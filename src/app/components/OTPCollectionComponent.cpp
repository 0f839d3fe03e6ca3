#include "components/OTPCollectionComponent.h"

#include "common/Errors.h"
#include "components/OTPAccountDialog.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"
#include "platform/Services.h"
#include "stores/AppStore.h"
#include "themes/AppTheme.h"
#include "utils/SharedControls.h"
#include "widgets/CountdownRing.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ModalDialogHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {

constexpr int iconButtonSize = 36;
const QString hotpType = QStringLiteral("hotp");
const QString totpType = QStringLiteral("totp");

// The account name alone: first character upper-cased, the rest lower-cased.
QString capitalised(const QString &name)
{
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QToolButton *iconButton(QWidget *parent, const QString &name, QChar glyph,
                        const QString &accessibleName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setProperty("iconButton", true);
    button->setText(glyph);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(iconButtonSize, iconButtonSize);
    return button;
}

} // namespace

OTPCollectionComponent::OTPCollectionComponent(OTPCollectionPtr record, QWidget *parent)
    : QFrame(parent), _record(std::move(record))
{
    setObjectName(QStringLiteral("otpCard"));
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 14, 16);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addStretch(1);
    layout->addWidget(buildCodeRow());

    initState();
    refresh();
}

OTPCollectionComponent::~OTPCollectionComponent()
{
    dispose();
}

QWidget *OTPCollectionComponent::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _title = new ElidedLabel(header);
    _title->setObjectName(QStringLiteral("cardTitle"));
    _subtitle = new ElidedLabel(header);
    _subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    // Keeps a card with the name alone as tall as one with two lines.
    _nameOnlySpacer = new QWidget(header);
    _nameOnlySpacer->setObjectName(QStringLiteral("nameOnlySpacer"));
    _nameOnlySpacer->setFixedHeight(50);
    names->addWidget(_title);
    names->addWidget(_subtitle);
    names->addWidget(_nameOnlySpacer);
    row->addLayout(names, 1);

    auto *edit = iconButton(header, QStringLiteral("editButton"), icon::edit,
                            QStringLiteral("Edit account"));
    connect(edit, &QToolButton::clicked, this, &OTPCollectionComponent::openAccountDialog);
    row->addWidget(edit, 0, Qt::AlignTop);
    return header;
}

QWidget *OTPCollectionComponent::buildCodeRow()
{
    auto *codeRow = new QWidget(this);
    auto *row = new QHBoxLayout(codeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    _code = new QLabel(codeRow);
    _code->setObjectName(QStringLiteral("codeBox"));
    _code->setTextFormat(Qt::PlainText);
    _code->setAlignment(Qt::AlignCenter);
    _code->setMinimumHeight(52);
    _code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(_code, 1);

    _copy =
        iconButton(codeRow, QStringLiteral("copyButton"), icon::copy, QStringLiteral("Copy code"));
    connect(_copy, &QToolButton::clicked, this, &OTPCollectionComponent::copyCode);
    row->addWidget(_copy);

    _refresh = iconButton(codeRow, QStringLiteral("refreshButton"), icon::refresh, QString());
    connect(_refresh, &QToolButton::clicked, this, &OTPCollectionComponent::generateOTP);
    row->addWidget(_refresh);

    _ring = new CountdownRing(codeRow);
    _ring->setObjectName(QStringLiteral("countdownRing"));
    row->addWidget(_ring);
    return codeRow;
}

void OTPCollectionComponent::initState()
{
    AppStore &store = AppStore::instance();
    if (store.lastOTPUpdatedId().has_value()) {
        // The setup form has just saved an account; the newest account's card
        // is the first one made, and it shows that code's real time left.
        if (_record->otpType == hotpType) {
            _hotpCooldown = hotpCooldownTicks;
        } else {
            qint64 left = 0;
            try {
                left = OTP::remainingSeconds(_record->periodSeconds);
            } catch (const PendrelError &) {
                // A zero period has no time left to show.
            }
            _countdownSeconds = (left < 0 || left > longestFreshCountdown) ? 0 : left;
        }
        store.setLastOTPGenerated(std::nullopt);
    }
    setTimerOTP();
}

void OTPCollectionComponent::dispose()
{
    _tickTimer.reset();
}

void OTPCollectionComponent::setTimerOTP()
{
    _tickTimer = Services::instance().timers().singleShot(tickMilliseconds, [this] { tick(); });
}

void OTPCollectionComponent::tick()
{
    if (_record->otpType == hotpType) {
        if (_hotpCooldown > 0) {
            --_hotpCooldown;
            refresh();
            setTimerOTP();
        } else {
            _tickTimer.reset();
        }
        return;
    }
    if (_countdownSeconds > 1) {
        --_countdownSeconds;
        refresh();
        setTimerOTP();
        return;
    }
    // The period is over: mask the code until the next refresh.
    _tickTimer.reset();
    _countdownSeconds = _record->periodSeconds;
    _record->isActive = false;
    saveRecord();
    refresh();
}

void OTPCollectionComponent::generateOTP()
{
    OTPCollection &record = *_record;
    const qint64 counterBefore = record.currentCounter;
    QString code;
    qint64 countdown = _countdownSeconds;
    try {
        if (record.otpType == hotpType)
            record.currentCounter = nextHotpCounter(record.currentCounter);
        code = generateOTPBasedOnCollection(record);
        if (record.otpType == totpType)
            countdown = OTP::remainingSeconds(record.periodSeconds);
        else
            record.currentCounter = OTP::lastUsedCounter();
    } catch (const PendrelError &error) {
        // Nothing changes: the record, the countdown and the tick stay as they were.
        record.currentCounter = counterBefore;
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }

    const QString valueBefore = record.otpValue;
    const bool activeBefore = record.isActive;
    record.otpValue = code;
    record.isActive = true;
    if (!saveRecord()) {
        // The store refused the new state (e.g. a counter beyond what its
        // file holds): keep showing the stored one.
        record.currentCounter = counterBefore;
        record.otpValue = valueBefore;
        record.isActive = activeBefore;
        refresh();
        return;
    }
    if (record.otpType == totpType)
        _countdownSeconds = countdown;
    else
        _hotpCooldown = hotpCooldownTicks;
    setTimerOTP();
    refresh();
}

bool OTPCollectionComponent::saveRecord()
{
    // A record removed from the store meanwhile (its card is about to go)
    // has nothing to save into.
    if (!_record->isStored())
        return true;
    try {
        _record->save();
        return true;
    } catch (const PendrelError &error) {
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return false;
    }
}

void OTPCollectionComponent::copyCode()
{
    // A masked code is never copied.
    if (!_record->isActive)
        return;
    Services::instance().clipboard().setSecretText(_record->otpValue);
    customSnackBar(this, QStringLiteral("Copy to Clipboard"), QStringLiteral("info"));
}

void OTPCollectionComponent::openAccountDialog()
{
    ModalDialogHost::open(this, new OTPAccountDialog(_record), dynamicWidthValue(this));
}

void OTPCollectionComponent::refresh()
{
    const OTPCollection &record = *_record;
    const bool withIssuer = isIssuerAdded(record.issuerName);
    _title->setText(withIssuer ? record.issuerName : capitalised(record.accountName));
    _subtitle->setText(withIssuer ? record.accountName : QString());
    _subtitle->setVisible(withIssuer);
    _nameOnlySpacer->setVisible(!withIssuer);

    _code->setText(record.isActive ? record.otpValue : maskedCode);
    _copy->setEnabled(record.isActive);

    const bool hotp = record.otpType == hotpType;
    _refresh->setVisible(!record.isActive || hotp);
    _refresh->setEnabled(_hotpCooldown < 1);
    _refresh->setAccessibleName(QString::number(record.currentCounter));

    const bool counting = record.isActive && record.otpType == totpType;
    _ring->setVisible(counting);
    if (counting) {
        _ring->setText(QStringLiteral("%1").arg(_countdownSeconds, 2, 10, QLatin1Char('0')));
        _ring->setProgress(record.periodSeconds == 0
                               ? 0.0
                               : static_cast<double>(_countdownSeconds) /
                                     static_cast<double>(record.periodSeconds));
    }
}

} // namespace pendrel::app
