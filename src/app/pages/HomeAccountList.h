#pragma once
// The accounts the home screen lists: the stored records that pass the
// search, newest (highest key) first. It is built once from the store and
// then follows the store's change notices one at a time, so a notice costs a
// binary search and at most one insertion or removal, not a new sort.

#include "collections/OTPCollection.h"
#include "store/ChangeNotices.h"

#include <QString>
#include <vector>

namespace pendrel::app {

class HomeAccountList {
public:
    // What one notice did to the listing.
    enum class Effect {
        None,     // the key is not listed and still is not
        Updated,  // the same record stays listed (its fields may have changed)
        Replaced, // another record object now stands under a listed key
        Inserted,
        Removed,
    };

    // Lists the records that pass the search, ordered by key, highest first.
    void rebuild(const std::vector<OTPCollectionPtr> &records, const QString &search);
    Effect apply(const BoxChange &change);

    // A record passes when its issuer or account name, in lower case,
    // contains the search text in lower case; an empty search passes all.
    static bool matches(const OTPCollection &record, const QString &lowerSearch);

    qsizetype size() const { return qsizetype(_entries.size()); }
    bool isEmpty() const { return _entries.empty(); }
    // The listed keys, in display order.
    std::vector<qint64> keys() const;
    // The listed record under the key, or null.
    OTPCollectionPtr recordFor(qint64 key) const;
    const QString &search() const { return _search; }

private:
    // The key is kept beside its record: a record removed from the store
    // forgets its key before the notice of its removal arrives.
    struct Entry {
        qint64 key;
        OTPCollectionPtr record;
    };
    using Entries = std::vector<Entry>;

    // The position of the key, or where it would go.
    Entries::const_iterator find(qint64 key) const;

    Entries _entries;
    QString _search;
    QString _lowerSearch;
};

} // namespace pendrel::app
