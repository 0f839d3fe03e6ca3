#pragma once
// The plain (unencrypted) JSON export of Aegis, the open-source phone
// authenticator: {"version": 1, "header": {"slots": null, "params": null},
// "db": {"version": 1..3, "entries": [...]}}. TOTP and HOTP entries become
// accounts; entries Pendrel cannot generate codes for are skipped with a
// reason. Encrypted exports are recognised and refused, never guessed at.

#include "collections/OTPCollection.h"
#include "import/SkippedEntry.h"

#include <QByteArray>
#include <vector>

namespace pendrel {

struct AegisEntries {
    // The accounts as the setup form would make them (otpValue and createdAt
    // unset) and the entries that cannot become one, in the export's order.
    std::vector<OTPCollectionFields> accounts;
    std::vector<SkippedEntry> skipped;
};

// The entries of a plain Aegis export. Throws ImportError saying so when the
// export is encrypted (nothing is read then), and when the bytes are not
// JSON or not an Aegis export of a version Pendrel reads.
AegisEntries readAegisExport(const QByteArray &json);

} // namespace pendrel
