#pragma once
// What the live code card of one account shows, without the widgets: the
// seconds a time-based code has left (after which the code is masked), the
// cool-down of the refresh control after a counter-based code, and making a
// fresh code. It works on the very record the store holds, saves it when the
// shown state changes and puts it back when the store refuses. It ticks once
// a second, on the tick all cards share, while something counts down.

#include "collections/OTPCollection.h"

#include <QObject>
#include <memory>

namespace pendrel::app {

class TimerHandle;

class CodeCardState : public QObject {
    Q_OBJECT
public:
    // Ticks the refresh control stays disabled after a counter-based code.
    static constexpr qint64 hotpCooldownTicks = 30;
    // A freshly added account counts down no longer than this.
    static constexpr qint64 longestFreshCountdown = 90;
    static inline const QString maskedCode = QStringLiteral("******");

    // The first state made after the setup form saved an account takes the
    // app's lastOTPUpdatedId mark and starts from that code's real time left.
    explicit CodeCardState(OTPCollectionPtr record);
    ~CodeCardState() override;

    const OTPCollectionPtr &record() const { return _record; }
    qint64 countdownSeconds() const { return _countdownSeconds; }
    qint64 hotpCooldown() const { return _hotpCooldown; }
    bool hasPendingTick() const { return _tickTimer != nullptr; }

    // The code on show, or the mask while the code is hidden.
    QString shownCode() const;
    // Only a code on show may be copied.
    bool canCopy() const;
    bool showsRefresh() const;
    bool canRefresh() const;
    // The countdown shows while a time-based code is on show.
    bool showsCountdown() const;
    // The seconds left as two digits, and as a share of the period.
    QString countdownText() const;
    double countdownProgress() const;

    // Makes a fresh code (the refresh control).
    void generateOTP();

Q_SIGNALS:
    // Something shown has changed.
    void changed();
    // An action failed; the message is for the user.
    void failed(const QString &message);

private:
    bool isHotp() const;
    void takeFreshAccountMark();
    // Cancels the pending tick, if any, and waits for the next turn of the
    // wall clock's second.
    void setTimerOTP();
    void tick();
    // Saves the masked record without waiting; a refusal is reported when
    // it comes back.
    void saveMask();

    OTPCollectionPtr _record;
    std::unique_ptr<TimerHandle> _tickTimer;
    qint64 _countdownSeconds = 0;
    qint64 _hotpCooldown = 0;
    // Fresh codes made so far, so that a late refusal of a mask's save does
    // not hide a code made after it.
    quint64 _freshCodes = 0;
};

} // namespace pendrel::app
