#pragma once
// The accounts the home screen lists, as the model of its card grid: the
// stored records that pass the search, newest (highest key) first, each
// under its key. It is built once from the store and then follows the
// store's change notices a delivery at a time: a notice that keeps its key
// listed costs a binary search, and all insertions and removals of one
// delivery are merged into the list in one pass, with one idsChanged.

#include "collections/OTPCollection.h"
#include "store/ChangeNotices.h"
#include "widgets/CardGridModel.h"

#include <QString>
#include <span>
#include <vector>

namespace pendrel::app {

class HomeAccountList final : public CardGridModel {
    Q_OBJECT
public:
    // Lists the records that pass the search, ordered by key, highest first.
    void rebuild(const std::vector<OTPCollectionPtr> &records, const QString &search);
    // Follows notices with the search of the last rebuild: each key is
    // inserted or removed, its record changed or replaced, or nothing
    // happens, as the last notice of the key says.
    void apply(std::span<const BoxChange> changes);
    void apply(const BoxChange &change) { apply(std::span(&change, 1)); }

    // A record passes when its issuer or account name, in lower case,
    // contains the search text in lower case; an empty search passes all.
    static bool matches(const OTPCollection &record, const QString &lowerSearch);

    bool isEmpty() const { return _entries.empty(); }
    // The listed keys, in display order.
    std::vector<qint64> ids() const override;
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
    // Inserts and removes keys in one pass; both lists run highest key first.
    void merge(Entries &insertions, const std::vector<qint64> &removals);

    Entries _entries;
    QString _search;
    QString _lowerSearch;
};

} // namespace pendrel::app
