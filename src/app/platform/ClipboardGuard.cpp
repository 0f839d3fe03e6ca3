#include "platform/ClipboardGuard.h"

#include "common/Errors.h"
#include "platform/Services.h"

namespace pendrel::app {

ClipboardGuard::ClipboardGuard(ClipboardService &clipboard, TimerService &timers, int clearSeconds)
    : _clipboard(clipboard), _timers(timers)
{
    setClearSeconds(clearSeconds);
}

void ClipboardGuard::setClearSeconds(int clearSeconds)
{
    // The bound keeps the delay in milliseconds within an int.
    if (clearSeconds < 0 || clearSeconds > AppSettings::maxClipboardClearSeconds)
        throw RangeError(QStringLiteral("The clipboard clearing delay must be 0 to %1 seconds.")
                             .arg(AppSettings::maxClipboardClearSeconds));
    _clearSeconds = clearSeconds;
}

ClipboardGuard::~ClipboardGuard() = default;

void ClipboardGuard::copySecret(const QString &text)
{
    _clipboard.setSecretText(text);
    // Ownership, not the text, tells later whether the secret is still
    // there, so no copy of it is kept here.
    _pending.reset();
    if (_clearSeconds > 0)
        _pending = _timers.singleShot(_clearSeconds * 1000, [this] { clearIfOurs(); });
}

void ClipboardGuard::clearIfOurs()
{
    _pending.reset();
    if (_clipboard.holdsSecret())
        _clipboard.clear();
}

} // namespace pendrel::app
