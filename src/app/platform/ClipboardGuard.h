#pragma once
// Puts secrets on the clipboard and takes them off again: after a delay, and
// whenever its owner asks (at quit, on lock), but only while the clipboard
// still holds that secret, so that what the user copied since is never lost.

#include <QString>
#include <memory>

namespace pendrel::app {

class ClipboardService;
class TimerHandle;
class TimerService;

class ClipboardGuard {
public:
    // Both services must outlive the guard. A clearSeconds of 0 leaves each
    // secret until clearIfOurs() or a later copy replaces it; a value outside
    // 0..AppSettings::maxClipboardClearSeconds throws RangeError.
    ClipboardGuard(ClipboardService &clipboard, TimerService &timers, int clearSeconds);
    ~ClipboardGuard();
    ClipboardGuard(const ClipboardGuard &) = delete;
    ClipboardGuard &operator=(const ClipboardGuard &) = delete;

    // The delay of later copies, with the bounds of the constructor; a
    // pending delay runs on as it was.
    void setClearSeconds(int clearSeconds);

    // Copies `text` and starts the delay afresh.
    void copySecret(const QString &text);
    // Empties the clipboard if it still holds the last secret copied here.
    void clearIfOurs();

private:
    ClipboardService &_clipboard;
    TimerService &_timers;
    int _clearSeconds = 0;
    std::unique_ptr<TimerHandle> _pending;
};

} // namespace pendrel::app
