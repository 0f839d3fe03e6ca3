#include "import/AccountImport.h"

#include "collections/TextLimits.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "otp/OtpForRecord.h"
#include "store/AccountBox.h"

#include <QSet>

namespace pendrel {

std::vector<ImportCandidate> markAlreadyAdded(const std::vector<OTPCollectionFields> &found,
                                              const AccountBox &store)
{
    QSet<QString> known;
    for (const OTPCollectionPtr &record : store.values())
        known.insert(compactSecret(record->secretKey));

    std::vector<ImportCandidate> candidates;
    candidates.reserve(found.size());
    for (const OTPCollectionFields &fields : found) {
        const QString secret = compactSecret(fields.secretKey);
        // An account earlier in the list counts as stored, whether or not it
        // is marked itself.
        const bool added = known.contains(secret);
        known.insert(secret);
        candidates.push_back({fields, added});
    }
    return candidates;
}

int importAccounts(const std::vector<OTPCollectionFields> &chosen, AccountBox &store,
                   const DateTime &createdAt)
{
    // Every account gets its record and first code before anything is
    // added: one that cannot be coded stops the import with the store as it was.
    std::vector<OTPCollectionPtr> records;
    records.reserve(chosen.size());
    try {
        for (const OTPCollectionFields &fields : chosen) {
            checkTextLimits(fields);
            OTPCollectionPtr record = OTPCollection::create(fields);
            record->createdAt = createdAt;
            record->isActive = true;
            record->otpValue = generateOTPBasedOnCollection(*record);
            records.push_back(std::move(record));
        }
    } catch (const PendrelError &error) {
        throw ImportError(QStringLiteral("Nothing was imported. ") + error.message());
    }
    if (records.empty())
        return 0;

    try {
        store.addAll(records);
    } catch (const PendrelError &error) {
        // The store has undone the whole write.
        throw ImportError(QStringLiteral("Nothing was imported. ") + error.message());
    }
    return int(records.size());
}

} // namespace pendrel
