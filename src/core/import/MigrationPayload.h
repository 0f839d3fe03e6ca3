#pragma once
// The phone-app migration export: otpauth-migration://offline?data=... links,
// whose data is the Base64 of a protocol-buffers message (migration.proto)
// with the accounts of one part of an export that may span several QR codes.
// Reading is strict about the link and the message, and lenient about single
// accounts: one that Pendrel cannot use is skipped with its reason.

#include "collections/OTPCollection.h"
#include "import/SkippedEntry.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace pendrel {

// One part of a migration export.
struct MigrationExportPart {
    // The export the part belongs to: the same for all its parts.
    qint64 batchId = 0;
    // This part, from 0, and how many parts the export has (at least 1: a
    // size the message leaves out or gives as 0 or less means one part).
    int batchIndex = 0;
    int batchSize = 1;
    // The accounts as the setup form would make them (TOTP with a period of
    // 30 seconds, or HOTP with its counter; otpValue and createdAt unset),
    // and the entries that cannot become one, both in the message's order.
    std::vector<OTPCollectionFields> accounts;
    std::vector<SkippedEntry> skipped;
};

// The part a link carries. The link must be otpauth-migration://offline with
// one data parameter: percent-encoded standard Base64 ("=" padding
// optional, no white space). Throws ImportError with the reason when the link
// or its message cannot be read, or the part's index lies outside its size.
MigrationExportPart readMigrationLink(const QString &link);

// The part in a message's bytes (the link's data, decoded). Throws
// ImportError as readMigrationLink does.
MigrationExportPart readMigrationPayload(const QByteArray &bytes);

} // namespace pendrel
