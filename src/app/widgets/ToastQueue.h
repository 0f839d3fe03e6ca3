#pragma once
// Short messages at the bottom of the window, one at a time: every message
// of the process goes into one queue and is shown for two seconds after the
// one before it has gone.

#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>

class QLabel;
class QWidget;

namespace pendrel::app {

class ToastQueue : public QObject {
    Q_OBJECT
public:
    enum class Kind { Info, Error };
    static constexpr int displayMilliseconds = 2000;

    static ToastQueue &instance();

    // Queues a message to be shown over the given window.
    void show(QWidget *window, const QString &message, Kind kind);

    // The message on show, if any (for tests and accessibility).
    QString currentMessage() const;
    std::optional<Kind> currentKind() const;

    // Drops every message (tests start each case from nothing).
    void clear();

private:
    struct Message {
        QPointer<QWidget> window;
        QString text;
        Kind kind;
    };

    ToastQueue() = default;
    void showNext();
    void dismissCurrent();

    std::deque<Message> _pending;
    std::optional<Message> _current;
    QPointer<QLabel> _toast;
    std::unique_ptr<TimerHandle> _timer;
};

} // namespace pendrel::app
