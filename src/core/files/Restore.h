#pragma once
// Restoring accounts from a backup file into the account store: every account
// of the file whose secret key is not stored yet gets its first code and is
// added, all in one store write or none at all.

#include "common/Errors.h"

#include <QString>

namespace pendrel {

class AccountBox;
class FileSystem;

struct RestoreCounts {
    // Accounts skipped because their secret key was stored already, or came
    // in an earlier account of the same file.
    int existing = 0;
    // Accounts added to the store.
    int created = 0;

    // What the user is told after the restore.
    QString message() const;
};

// A restore that added nothing; the message is the text shown to the user.
class RestoreError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

// Reads the backup at `path` with `password` and adds its new accounts to
// `store`. Throws RestoreError, with the store unchanged, when the file does
// not open with the password (or cannot be read at all), when an account of
// the file cannot be read or given its code, or when the store write fails.
RestoreCounts restoreAccounts(FileSystem &files, const QString &path, const QString &password,
                              AccountBox &store);

} // namespace pendrel
