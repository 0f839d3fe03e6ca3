#include "files/Restore.h"

#include "collections/BackupPayload.h"
#include "files/BackupFile.h"
#include "otp/OtpForRecord.h"
#include "store/AccountBox.h"

#include <QSet>

namespace pendrel {

namespace {

QString readPayload(FileSystem &files, const QString &path, const QString &password)
{
    std::optional<QString> payload;
    try {
        payload = BackupFile::read(files, path, password);
    } catch (const PendrelError &) {
        // Unreadable or oversized: to the user, one more file that does not open.
    }
    if (!payload)
        throw RestoreError(QStringLiteral("Decryption file and password is not valid."));
    return *payload;
}

} // namespace

RestoreCounts restoreAccounts(FileSystem &files, const QString &path, const QString &password,
                              AccountBox &store)
{
    const QString payload = readPayload(files, path, password);

    // Every element becomes a record, and every record to add gets its code,
    // before anything is added: an account that cannot be read stops the
    // whole restore with the store unchanged.
    QSet<QString> storedSecrets;
    for (const OTPCollectionPtr &record : store.values())
        storedSecrets.insert(record->secretKey);
    std::vector<OTPCollectionPtr> toAdd;
    RestoreCounts counts;
    try {
        for (const auto &[record, secretIsText] : readBackupElements(payload)) {
            // Accounts taken from earlier elements of the file count as
            // stored. A secret that is no text in the file (a number, say)
            // matches none, though its record holds it as text.
            if (secretIsText && storedSecrets.contains(record->secretKey)) {
                ++counts.existing;
                continue;
            }
            record->otpValue = generateOTPBasedOnCollection(*record);
            storedSecrets.insert(record->secretKey);
            toAdd.push_back(record);
        }
    } catch (const PendrelError &error) {
        throw RestoreError(
            QStringLiteral(
                "The backup holds an account that cannot be read, so nothing was restored. ") +
            error.message());
    }

    try {
        store.addAll(toAdd);
    } catch (const PendrelError &error) {
        // The store has undone the whole write.
        throw RestoreError(QStringLiteral("Nothing was restored. ") + error.message());
    }
    counts.created = static_cast<int>(toAdd.size());
    return counts;
}

QString RestoreCounts::message() const
{
    return QStringLiteral("%1 Exists and %2 Created Accounts.").arg(existing).arg(created);
}

} // namespace pendrel
