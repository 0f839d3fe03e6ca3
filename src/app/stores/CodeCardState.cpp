#include "stores/CodeCardState.h"

#include "common/Errors.h"
#include "otp/CodeRefresh.h"
#include "otp/OTP.h"
#include "platform/SecondTick.h"
#include "platform/Services.h"
#include "stores/AppStore.h"

#include <QPointer>

namespace pendrel::app {

namespace {
const QString hotpType = QStringLiteral("hotp");
const QString totpType = QStringLiteral("totp");
} // namespace

CodeCardState::CodeCardState(OTPCollectionPtr record) : _record(std::move(record))
{
    takeFreshAccountMark();
    setTimerOTP();
}

CodeCardState::~CodeCardState() = default;

bool CodeCardState::isHotp() const
{
    return _record->otpType == hotpType;
}

void CodeCardState::takeFreshAccountMark()
{
    AppStore &store = AppStore::instance();
    if (!store.lastOTPUpdatedId().has_value())
        return;
    // The setup form has just saved an account; the newest account's card is
    // the first one made, and it shows that code's real time left.
    if (isHotp()) {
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

QString CodeCardState::shownCode() const
{
    return _record->isActive ? _record->otpValue : maskedCode;
}

bool CodeCardState::canCopy() const
{
    return _record->isActive;
}

bool CodeCardState::showsRefresh() const
{
    return !_record->isActive || isHotp();
}

bool CodeCardState::canRefresh() const
{
    return _hotpCooldown < 1;
}

bool CodeCardState::showsCountdown() const
{
    return _record->isActive && _record->otpType == totpType;
}

QString CodeCardState::countdownText() const
{
    return QStringLiteral("%1").arg(_countdownSeconds, 2, 10, QLatin1Char('0'));
}

double CodeCardState::countdownProgress() const
{
    if (_record->periodSeconds == 0)
        return 0.0;
    return static_cast<double>(_countdownSeconds) / static_cast<double>(_record->periodSeconds);
}

void CodeCardState::setTimerOTP()
{
    _tickTimer = Services::instance().secondTick().nextTick([this] { tick(); });
}

void CodeCardState::tick()
{
    if (isHotp()) {
        if (_hotpCooldown > 0) {
            --_hotpCooldown;
            Q_EMIT changed();
            setTimerOTP();
        } else {
            _tickTimer.reset();
        }
        return;
    }
    if (_countdownSeconds > 1) {
        --_countdownSeconds;
        Q_EMIT changed();
        setTimerOTP();
        return;
    }
    // The period is over: mask the code until the next refresh.
    _tickTimer.reset();
    _countdownSeconds = _record->periodSeconds;
    _record->isActive = false;
    saveMask();
    Q_EMIT changed();
}

void CodeCardState::saveMask()
{
    // A record removed from the store meanwhile (its card is about to go)
    // has nothing to save into.
    if (!_record->isStored())
        return;
    // Every card on show masks at the same tick; their saves are written
    // together, and the outcome comes back a turn or two later.
    QPointer<CodeCardState> self(this);
    const quint64 freshCodesBefore = _freshCodes;
    try {
        _record->saveSoon([self, freshCodesBefore](const PendrelError *failure) {
            if (!failure || !self)
                return;
            Q_EMIT self->failed(failure->message());
            // The store put back the fields it holds, the code shown among
            // them; that code has expired all the same, so it stays hidden
            // and a refresh stays on offer, unless a fresh code came since.
            if (self->_freshCodes == freshCodesBefore)
                self->_record->isActive = false;
            Q_EMIT self->changed();
        });
    } catch (const PendrelError &error) {
        Q_EMIT failed(error.message());
    }
}

void CodeCardState::generateOTP()
{
    FreshCode fresh;
    try {
        fresh = refreshCode(*_record);
    } catch (const CodeNotSavedError &error) {
        // The store refused the new state: the stored one stays on show.
        Q_EMIT failed(error.message());
        Q_EMIT changed();
        return;
    } catch (const PendrelError &error) {
        // Nothing changes: the record, the countdown and the tick stay as they were.
        Q_EMIT failed(error.message());
        return;
    }
    ++_freshCodes;
    if (_record->otpType == totpType)
        _countdownSeconds = fresh.secondsLeft;
    else
        _hotpCooldown = hotpCooldownTicks;
    setTimerOTP();
    Q_EMIT changed();
}

} // namespace pendrel::app
