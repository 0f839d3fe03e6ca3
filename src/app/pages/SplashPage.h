#pragma once
// The first screen: the logo on the primary colour for 1.5 seconds, then the
// password gate in its place.

#include <QWidget>
#include <memory>

namespace pendrel::app {

class TimerHandle;

class SplashPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int delayMilliseconds = 1500;

    explicit SplashPage(QWidget *parent = nullptr);
    ~SplashPage() override;

private:
    // Destroyed with the screen, which cancels the pending replacement.
    std::unique_ptr<TimerHandle> _delay;
};

} // namespace pendrel::app
