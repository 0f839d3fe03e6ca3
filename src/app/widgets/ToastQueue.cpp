#include "widgets/ToastQueue.h"

#include "platform/Services.h"
#include "widgets/ResizeFollower.h"

#include <QLabel>
#include <QWidget>

namespace pendrel::app {

namespace {

// Puts the toast at the bottom centre of a window of the given size.
void place(QLabel *toast, QSize window)
{
    // As wide as the text on one line, up to a readable measure; longer
    // messages wrap.
    const int maxWidth = std::max(std::min(window.width() - 48, 560), 100);
    toast->setWordWrap(false);
    const int natural = toast->sizeHint().width();
    toast->setWordWrap(natural > maxWidth);
    const int width = std::min(natural, maxWidth);
    toast->setFixedWidth(width);
    toast->setFixedHeight(toast->heightForWidth(width));
    const QSize size = toast->size();
    toast->move((window.width() - size.width()) / 2, window.height() - size.height() - 24);
    toast->raise();
}

} // namespace

ToastQueue &ToastQueue::instance()
{
    static ToastQueue *queue = new ToastQueue; // lives until the process ends
    return *queue;
}

void ToastQueue::show(QWidget *window, const QString &message, Kind kind)
{
    _pending.push_back({window ? window->window() : nullptr, message, kind});
    if (!_current)
        showNext();
}

QString ToastQueue::currentMessage() const
{
    return _current ? _current->text : QString();
}

std::optional<ToastQueue::Kind> ToastQueue::currentKind() const
{
    if (!_current)
        return std::nullopt;
    return _current->kind;
}

void ToastQueue::clear()
{
    _pending.clear();
    _timer.reset();
    _current.reset();
    delete _toast;
}

void ToastQueue::showNext()
{
    while (!_pending.empty() && !_pending.front().window)
        _pending.pop_front(); // its window is gone
    if (_pending.empty())
        return;
    _current = _pending.front();
    _pending.pop_front();

    auto *toast = new QLabel(_current->text, _current->window);
    toast->setObjectName(QStringLiteral("toast"));
    // Messages carry account names and file paths: never read them as markup.
    toast->setTextFormat(Qt::PlainText);
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_current->kind == Kind::Error)
        toast->setProperty("kind", QStringLiteral("error"));
    // The placer measures the text, so the sheet's font and padding must
    // be in force first.
    toast->ensurePolished();
    ResizeFollower::follow(_current->window, toast,
                           [toast](QSize window) { place(toast, window); });
    toast->show();
    _toast = toast;
    _timer =
        Services::instance().timers().singleShot(displayMilliseconds, [this] { dismissCurrent(); });
}

void ToastQueue::dismissCurrent()
{
    _current.reset();
    if (_toast)
        _toast->deleteLater();
    _toast = nullptr;
    showNext();
}

} // namespace pendrel::app
