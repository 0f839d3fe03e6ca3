#pragma once
// The accounts as the store's files hold them at this moment, read without the
// store's lock and without changing any file, for readers beside a running
// owner (the command-line tool while the app is open).
//
// It relies on how the owner writes: files are replaced only by rename, so a
// file opened by path is one consistent version, and appends never rewrite
// earlier bytes. So a torn tail (a crash, or an append in progress) is
// ignored, damage in the middle is skipped and counted but never copied aside
// or compacted, and the leftovers of a switch between modes are read where
// the owner's next open would take them, never settled.

#include "collections/OTPCollection.h"

#include <QString>
#include <optional>
#include <vector>

namespace pendrel {

class StoreLayer;

struct AccountSnapshot {
    // In ascending key order, as AccountBox::values(); detached records (not
    // bound to any store).
    std::vector<OTPCollectionPtr> records;
    // Bytes of damage skipped in the middle of the file (a torn tail is not
    // counted).
    quint64 damagedBytes = 0;
};

enum class StoredMode { Plain, Vault };

// The mode the files are in now: vault when "<name>.vaultkey" exists. Throws
// StateError without a store directory, ArgumentError for a name that cannot
// be a store's.
StoredMode storedModeOf(const StoreLayer &stores, const QString &name);

// Plain mode: reads "<name>.store" (a missing file holds no accounts). Vault
// mode: unwraps the data key from "<name>.vaultkey" with `password` and reads
// "<name>.vault"; returns std::nullopt when the password does not open the key
// file. The password is ignored in plain mode. Throws StateError when the
// files are mid-way through a mode switch that only the owner can finish (a
// key file without a vault file), or when the mode changed while the files
// were read (try again); IoError when a file cannot be read; FormatError or
// RangeError when a sound frame cannot be decoded, or a sealed frame fails
// authentication with sound frames behind it (as the store's open would).
// `stores` needs its directory and the record codecs registered.
std::optional<AccountSnapshot> readAccountSnapshot(const StoreLayer &stores, const QString &name,
                                                   const QString &password = {});

} // namespace pendrel
