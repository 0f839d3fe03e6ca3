#pragma once
// The accounts the home screen lists, as the model of its card grid: the
// stored records that pass the search, newest (highest integer key) first,
// then those under text keys in the store's order. It is built once from the
// store and then follows the store's change notices a delivery at a time: a
// notice that keeps its key listed costs a binary search, and all insertions
// and removals of one delivery are merged into the list in one pass, with one
// idsChanged.
//
// Text keys come from data files written elsewhere and carry no age to sort
// by; listed after the integer keys, they leave the accounts made here on top
// and keep one order from run to run. A card is known to the grid by an id:
// an integer key is its own id, a text key gets a negative id the first time
// the list sees it and keeps it while the list lives.

#include "collections/OTPCollection.h"
#include "store/ChangeNotices.h"
#include "widgets/CardGridModel.h"

#include <QString>
#include <map>
#include <span>
#include <vector>

namespace pendrel::app {

class HomeAccountList final : public CardGridModel {
    Q_OBJECT
public:
    // Lists the records that pass the search, in the order above.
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
    // The ids of the listed keys, in display order.
    std::vector<qint64> ids() const override;
    // The listed record under the id, or null.
    OTPCollectionPtr recordFor(qint64 id) const;
    // The id of the key's card.
    qint64 idFor(const RecordKey &key);
    const QString &search() const { return _search; }

private:
    // The key is kept beside its record: a record removed from the store
    // forgets its key before the notice of its removal arrives.
    struct Entry {
        RecordKey key;
        qint64 id;
        OTPCollectionPtr record;
    };
    using Entries = std::vector<Entry>;

    // The position of the key, or where it would go.
    Entries::const_iterator find(const RecordKey &key) const;
    // Inserts and removes keys in one pass; both lists run in display order.
    void merge(Entries &insertions, const std::vector<RecordKey> &removals);

    Entries _entries;
    std::map<QString, qint64> _textIds;
    QString _search;
    QString _lowerSearch;
};

} // namespace pendrel::app
