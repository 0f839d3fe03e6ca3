#pragma once
// The one error family of the core: every failure of the record, store,
// generator and container layers is a PendrelError carrying a message text
// that callers may show to the user.

#include <QString>
#include <stdexcept>

namespace pendrel {

class PendrelError : public std::runtime_error {
public:
    explicit PendrelError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }

    QString message() const { return _message; }

private:
    QString _message;
};

// Input text or bytes that do not have the expected form.
class FormatError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

// A read past the end of a buffer, or a number outside the range it must fit.
class RangeError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

// An argument that the operation cannot work with (a period of 0, 19 digits).
class ArgumentError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

// An operation called on an object in the wrong state (saving a detached record).
class StateError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

// A failed call to the operating system's file layer (open, write, sync, lock).
class IoError : public PendrelError {
public:
    using PendrelError::PendrelError;

    // "<what> <path>: <reason>", keeping the reason apart so that a caller
    // working on a helper file can report the failure under the file the user
    // knows instead.
    IoError(const QString &what, const QString &path, const QString &reason)
        : PendrelError(QStringLiteral("%1 %2: %3").arg(what, path, reason)), _reason(reason)
    {
    }

    // The system's reason alone ("No space left on device"); empty when the
    // error was made from a message only.
    const QString &reason() const { return _reason; }

private:
    QString _reason;
};

// The store's lock is held by another running process.
class StoreLockedError : public IoError {
public:
    using IoError::IoError;
};

} // namespace pendrel
