#pragma once
// The live code card of one account: its names, its last code (or "******"
// while masked), copy, refresh and edit controls, and a one-second tick that
// counts down the seconds a time-based code has left and the cool-down of
// the refresh control after a counter-based code. The card works on the very
// record the store holds and saves it when the shown state changes.

#include "collections/OTPCollection.h"

#include <QFrame>
#include <memory>

class QLabel;
class QToolButton;

namespace pendrel::app {

class CountdownRing;
class ElidedLabel;
class TimerHandle;

class OTPCollectionComponent : public QFrame {
    Q_OBJECT
public:
    static constexpr int tickMilliseconds = 1000;
    // Ticks the refresh control stays disabled after a counter-based code.
    static constexpr qint64 hotpCooldownTicks = 30;
    // A freshly added account counts down no longer than this.
    static constexpr qint64 longestFreshCountdown = 90;
    static inline const QString maskedCode = QStringLiteral("******");

    explicit OTPCollectionComponent(OTPCollectionPtr record, QWidget *parent = nullptr);
    ~OTPCollectionComponent() override;

    const OTPCollectionPtr &record() const { return _record; }
    qint64 countdownSeconds() const { return _countdownSeconds; }
    qint64 hotpCooldown() const { return _hotpCooldown; }
    bool hasPendingTick() const { return _tickTimer != nullptr; }

    // Makes a fresh code (the refresh control).
    void generateOTP();
    // Cancels the pending tick, if any, and arms a new one-second tick.
    void setTimerOTP();
    // Redraws the card from its record and its counters.
    void refresh();

private:
    void initState();
    void dispose();
    void tick();
    void copyCode();
    void openAccountDialog();
    // Saves the record; false (with the error shown) when the store refused.
    bool saveRecord();
    QWidget *buildHeader();
    QWidget *buildCodeRow();

    OTPCollectionPtr _record;
    std::unique_ptr<TimerHandle> _tickTimer;
    qint64 _countdownSeconds = 0;
    qint64 _hotpCooldown = 0;

    ElidedLabel *_title = nullptr;
    ElidedLabel *_subtitle = nullptr;
    QWidget *_nameOnlySpacer = nullptr;
    QLabel *_code = nullptr;
    QToolButton *_copy = nullptr;
    QToolButton *_refresh = nullptr;
    CountdownRing *_ring = nullptr;
};

} // namespace pendrel::app
