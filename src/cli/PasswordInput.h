#pragma once
// Where pendrel-cli takes passwords from: the first line of a file, the next
// line of standard input ("-"), or the terminal with echo turned off. Never
// from the command line, where other users could read it.

#include <QString>
#include <utility>

namespace pendrel::cli {

// A password that is wiped from memory when it goes out of scope (copies
// handed to other code are theirs to keep or wipe).
class Password {
public:
    Password() = default;
    explicit Password(QString text) : _text(std::move(text)) {}
    ~Password();
    Password(Password &&other) noexcept : _text(std::exchange(other._text, QString())) {}
    Password &operator=(Password &&other) noexcept;
    Password(const Password &) = delete;
    Password &operator=(const Password &) = delete;

    const QString &text() const { return _text; }

private:
    QString _text;
};

class PasswordInput {
public:
    // The longest line read as a password, in bytes.
    static constexpr qsizetype maxLineBytes = 4096;

    // Each file is empty (ask on the terminal), "-" (standard input) or a path.
    PasswordInput(QString appPasswordFile, QString backupPasswordFile);

    // Throws CliError when the file cannot be read or holds no line, or when
    // there is no terminal to ask on.
    Password appPassword();

    // The backup password; on the terminal it is asked twice when
    // `confirm` is set, and a mismatch throws CliError.
    Password backupPassword(bool confirm);

private:
    Password fromSource(const QString &file, const QString &prompt, const QString &what,
                        bool confirm);

    QString _appPasswordFile;
    QString _backupPasswordFile;
};

} // namespace pendrel::cli
