// Starts a program on the X display and measures its first window: the time
// from the start to the moment its first top-level window is mapped, and the
// program's memory once that window has been up for a while (so its first
// frame is drawn). Prints one line of figures and ends the program.
//   first_window <settle ms> <program> [arguments...]
// prints "window_ms=<ms> rss_kib=<VmRSS> pss_kib=<Pss>", or fails with 1
// when no window shows within 60 s.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The process that owns `window`, as its toolkit announces it; -1 when unknown.
long windowPid(Display *display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32)
        pid = *reinterpret_cast<long *>(data);
    if (data != nullptr)
        XFree(data);
    return pid;
}

// One "<Name>: <n> kB" line of a /proc file, in KiB; -1 when absent.
long procKib(pid_t pid, const char *file, const std::string &name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_window <settle ms> <program> [arguments...]\n");
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_window: no X display\n");
        return 2;
    }
    // Top-level windows are children of the root: their mapping is reported
    // there, with no window manager in between on a bare X server.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        std::perror("first_window: exec");
        _exit(127);
    }

    const Clock::time_point deadline = started + std::chrono::seconds(60);
    double windowMs = -1;
    const int fd = ConnectionNumber(display);
    while (windowMs < 0 && Clock::now() < deadline) {
        if (XPending(display) == 0) {
            // Wait for the server without spinning, waking to see the deadline.
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(fd, &ready);
            timeval wait{0, 100000};
            select(fd + 1, &ready, nullptr, nullptr, &wait);
            if (waitpid(child, nullptr, WNOHANG) == child) {
                std::fprintf(stderr, "first_window: %s ended without a window\n", argv[2]);
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && windowPid(display, event.xmap.window) == child)
            windowMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    if (windowMs < 0) {
        std::fprintf(stderr, "first_window: no window from %s within 60 s\n", argv[2]);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const long rss = procKib(child, "status", "VmRSS");
    const long pss = procKib(child, "smaps_rollup", "Pss");
    std::printf("window_ms=%.1f rss_kib=%ld pss_kib=%ld\n", windowMs, rss, pss);
    std::fflush(stdout);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
