/*
 * Turns a file, standard input or the terminal into a Password, leaving few stray copies of the
 * text behind. fromSource picks the source, readLine collects the raw bytes, and toPassword
 * converts them and wipes the buffer. On the terminal, EchoOff hides the typing and shares
 * savedTerminal and terminalFd with a signal handler, so one instance at a time may exist.
 * Standard input is consumed line by line, so when both passwords come from there the app password
 * must be asked for first.
 */
#include "PasswordInput.h"

#include "CliError.h"
#include "files/BackupFile.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace pendrel::cli {

namespace {

void wipe(QByteArray &bytes)
{
    // volatile: the compiler may not drop stores to memory about to be freed.
    volatile char *data = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[i] = 0;
    bytes.clear();
}

enum class LineEnd { Newline, EndOfFile };

// Reads one line from `fd` a byte at a time, so that nothing past its end is
// taken from a stream another password is read from next. The line ending
// ("\n" or "\r\n") is dropped. Throws CliError naming `what`.
QByteArray readLine(int fd, const QString &what, LineEnd &end)
{
    QByteArray line;
    // Room for the longest line up front: a buffer that had to grow would leave unwiped pieces of
    // the password in freed memory.
    line.reserve(PasswordInput::maxLineBytes);
    end = LineEnd::EndOfFile;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Kept because wiping and building the message may change errno.
            const int error = errno;
            wipe(line);
            throw CliError(QStringLiteral("Could not read %1: %2")
                               .arg(what, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (got == 0)
            break;
        if (byte == '\n') {
            end = LineEnd::Newline;
            break;
        }
        // Tested after the newline, so 4096 bytes followed by "\n" pass and a 4097th byte throws.
        // A "\r" counts too: 4096 bytes and "\r\n" are refused.
        if (line.size() == PasswordInput::maxLineBytes) {
            wipe(line);
            throw CliError(QStringLiteral("The password line of %1 is longer than %2 bytes.")
                               .arg(what)
                               .arg(PasswordInput::maxLineBytes));
        }
        line.append(byte);
    }
    // Also applies at the end of input: "abc\r" without a newline gives "abc".
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Empties the caller's buffer as it converts. Bytes that are not valid UTF-8 become replacement
// characters rather than an error.
Password toPassword(QByteArray &bytes)
{
    Password password(QString::fromUtf8(bytes));
    wipe(bytes);
    return password;
}

// The terminal's settings while echo is off, for the signal handler to put back.
struct termios savedTerminal;
// -1 means there is nothing to restore, both for the handler and for ~EchoOff.
volatile sig_atomic_t terminalFd = -1;

// Puts the settings back, then raises the signal again under its default action, so that the
// process still ends the way the signal would have ended it.
extern "C" void restoreTerminalAndRaise(int signal)
{
    if (terminalFd >= 0)
        tcsetattr(terminalFd, TCSAFLUSH, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr std::array<int, 4> interruptingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Echo off on the terminal for its lifetime, also when the process is
// interrupted meanwhile.
class EchoOff {
public:
    explicit EchoOff(int fd) : _fd(fd)
    {
        // Fails when fd is no terminal; terminalFd then stays -1 and the destructor has nothing to
        // undo.
        if (tcgetattr(fd, &savedTerminal) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndRaise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < interruptingSignals.size(); ++i)
            sigaction(interruptingSignals[i], &action, &_previous[i]);
        // Set once savedTerminal is filled and before echo goes off, so a signal from here on
        // finds valid settings to put back.
        terminalFd = fd;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still shows the newline of the Enter key, so later output starts on a fresh line.
        quiet.c_lflag |= tcflag_t(ECHONL);
        _active = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (terminalFd < 0)
            return;
        if (_active)
            tcsetattr(_fd, TCSAFLUSH, &savedTerminal);
        terminalFd = -1;
        for (std::size_t i = 0; i < interruptingSignals.size(); ++i)
            sigaction(interruptingSignals[i], &_previous[i], nullptr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    int _fd;
    bool _active = false;
    std::array<struct sigaction, interruptingSignals.size()> _previous{};
};

class Terminal {
public:
    // Opens the controlling terminal itself, so asking works while standard input and output are
    // redirected.
    explicit Terminal(const QString &what) : _fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (_fd < 0)
            throw CliError(QStringLiteral("There is no terminal to ask for the %1 on: give it "
                                          "with --%2 FILE (- for standard input).")
                               .arg(what, what == QLatin1String("app password")
                                              ? QStringLiteral("password-file")
                                              : QStringLiteral("backup-password-file")));
    }
    ~Terminal() { ::close(_fd); }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    Password ask(const QString &prompt, const QString &what)
    {
        const QByteArray text = prompt.toUtf8();
        if (::write(_fd, text.constData(), size_t(text.size())) < 0) {
            // The prompt is a courtesy; the answer is what matters.
        }
        LineEnd end = LineEnd::Newline;
        QByteArray line;
        {
            // The scope ends with the read, so echo comes back at once, also when readLine throws.
            // TCSAFLUSH discards whatever was typed before echo went off.
            EchoOff quiet(_fd);
            line = readLine(_fd, what, end);
        }
        return toPassword(line);
    }

private:
    int _fd;
};

// Standard input is shared: the app password's line comes first, the backup
// password's next.
Password fromStandardInput(const QString &what)
{
    LineEnd end = LineEnd::Newline;
    const QString source = QStringLiteral("the %1 from standard input").arg(what);
    QByteArray line = readLine(STDIN_FILENO, source, end);
    // A bare newline is taken as an empty password; input that ends before giving any text is
    // refused.
    if (line.isEmpty() && end == LineEnd::EndOfFile)
        throw CliError(QStringLiteral("Standard input holds no line for the %1.").arg(what));
    return toPassword(line);
}

Password fromFile(const QString &path, const QString &what)
{
    const QString source = QStringLiteral("the %1 file %2").arg(what, path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CliError(QStringLiteral("Could not open %1: %2")
                           .arg(source, QString::fromLocal8Bit(std::strerror(errno))));
    LineEnd end = LineEnd::Newline;
    QByteArray line;
    try {
        line = readLine(fd, source, end);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (line.isEmpty() && end == LineEnd::EndOfFile)
        throw CliError(QStringLiteral("The %1 file %2 is empty.").arg(what, path));
    return toPassword(line);
}

} // namespace

Password::~Password()
{
    // Wipes only a text no other QString shares.
    if (!_text.isDetached())
        return;
    QChar *data = _text.data();
    volatile ushort *units = reinterpret_cast<volatile ushort *>(data);
    for (qsizetype i = 0; i < _text.size(); ++i)
        units[i] = 0;
}

Password &Password::operator=(Password &&other) noexcept
{
    // The old text moves into a temporary whose destructor wipes it at the end of the block; plain
    // assignment would drop it unwiped. Self-assignment must skip this, or the text would be lost.
    if (this != &other) {
        Password wiped(std::move(*this));
        _text = std::exchange(other._text, QString());
    }
    return *this;
}

PasswordInput::PasswordInput(QString appPasswordFile, QString backupPasswordFile)
    : _appPasswordFile(std::move(appPasswordFile)),
      _backupPasswordFile(std::move(backupPasswordFile))
{
}

Password PasswordInput::appPassword()
{
    return fromSource(_appPasswordFile, QStringLiteral("App password: "),
                      QStringLiteral("app password"), false);
}

Password PasswordInput::backupPassword(bool confirm)
{
    return fromSource(_backupPasswordFile, QStringLiteral("Backup password: "),
                      QStringLiteral("backup password"), confirm);
}

Password PasswordInput::fromSource(const QString &file, const QString &prompt, const QString &what,
                                   bool confirm)
{
    // A file or "-" takes precedence over the terminal, and `confirm` has no effect on either: the
    // password check and the second entry below belong to the terminal alone.
    if (file == QLatin1String("-"))
        return fromStandardInput(what);
    if (!file.isEmpty())
        return fromFile(file, what);
    Terminal terminal(what);
    Password password = terminal.ask(prompt, what);
    if (confirm) {
        // A mistyped password would make the backup unreadable: check it first.
        if (const std::optional<QString> problem = BackupFile::passwordProblem(password.text()))
            throw CliError(*problem);
        const Password again = terminal.ask(QStringLiteral("Confirm password: "), what);
        if (again.text() != password.text())
            throw CliError(QStringLiteral("Confirm password doesn't match."));
    }
    return password;
}

} // namespace pendrel::cli
