/*
 * Keeps the listed accounts in a vector sorted by shownBefore, the one order that rebuild, find,
 * apply and merge all depend on. After rebuild has filled the vector, apply sorts a batch of
 * notices the same way, looks up each key by binary search and hands insertions and removals to
 * merge. Signals go out after the entries are updated, so a listener that asks for ids or records
 * sees the finished list. Ids of text keys live in a separate map that rebuild leaves alone, so
 * cards keep them across searches.
 */
#include "pages/HomeAccountList.h"

#include <algorithm>
#include <iterator>

namespace pendrel::app {
namespace {

// Integer keys run downwards, then text keys upwards: 9, 4, "a", "b". Equal keys come before
// neither, as the sort and the binary search require.
bool shownBefore(const RecordKey &a, const RecordKey &b)
{
    const auto first = a.integer();
    const auto second = b.integer();
    if (first && second)
        return *first > *second;
    if (first || second)
        return first.has_value();
    return a < b;
}

} // namespace

// Lowers the record's side only; the caller must pass the search in lower case already, or "Bank"
// would miss "bank".
bool HomeAccountList::matches(const OTPCollection &record, const QString &lowerSearch)
{
    return lowerSearch.isEmpty() || record.issuerName.toLower().contains(lowerSearch) ||
           record.accountName.toLower().contains(lowerSearch);
}

void HomeAccountList::rebuild(const std::vector<OTPCollectionPtr> &records, const QString &search)
{
    _search = search;
    _lowerSearch = search.toLower();
    _entries.clear();
    // The store hands its records out in ascending key order: the integer
    // keys walked backwards, then the text keys as they come.
    const auto take = [this](const OTPCollectionPtr &record, bool integer) {
        // A record without a key is left out, as it could be neither placed nor found again.
        const std::optional<RecordKey> key = record->key();
        if (key && key->isInteger() == integer && matches(*record, _lowerSearch))
            _entries.push_back({*key, idFor(*key), record});
    };
    // Two passes turn the store's order into shownBefore's: 1, 5, 9, "a", "b" becomes 9, 5, 1,
    // "a", "b". Nothing sorts the entries afterwards, so find relies on the records arriving in
    // ascending order.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        take(*it, true);
    for (const OTPCollectionPtr &record : records)
        take(record, false);
    Q_EMIT reset();
}

qint64 HomeAccountList::idFor(const RecordKey &key)
{
    if (const auto integer = key.integer())
        return *integer;
    const QString text = *key.textValue();
    const auto found = _textIds.find(text);
    if (found != _textIds.end())
        return found->second;
    // The first text key gets -1, the second -2. Nothing is erased from the map, so its size gives
    // an unused number.
    const qint64 id = -qint64(_textIds.size()) - 1;
    _textIds.emplace(text, id);
    return id;
}

// For an absent key this is the entry it would go before, or the end, so callers must check the
// end and compare the key.
HomeAccountList::Entries::const_iterator HomeAccountList::find(const RecordKey &key) const
{
    return std::lower_bound(
        _entries.begin(), _entries.end(), key,
        [](const Entry &entry, const RecordKey &k) { return shownBefore(entry.key, k); });
}

void HomeAccountList::apply(std::span<const BoxChange> changes)
{
    // Only the last notice of a key counts: it carries what is under the key
    // now. In display order, as the list runs.
    std::vector<const BoxChange *> latest;
    latest.reserve(changes.size());
    for (const BoxChange &change : changes)
        latest.push_back(&change);
    // Stability keeps the notices of one key in order of arrival, so the last of a run is the
    // newest.
    std::stable_sort(latest.begin(), latest.end(), [](const BoxChange *a, const BoxChange *b) {
        return shownBefore(a->key, b->key);
    });

    Entries insertions;
    std::vector<RecordKey> removals;
    std::vector<qint64> changed;
    std::vector<qint64> replaced;
    for (auto it = latest.begin(); it != latest.end(); ++it) {
        // Skips to the last of a run: notices for 7, 3 and 7 again sort to 7, 7, 3, and the first
        // 7 is passed over.
        if (std::next(it) != latest.end() && (*std::next(it))->key == (*it)->key)
            continue;
        const BoxChange &change = **it;
        // Insertions and removals are just collected in this loop, so the vector keeps its size
        // and its order while positions are looked up in it.
        const auto at = find(change.key);
        const bool listed = at != _entries.end() && at->key == change.key;
        // A record that has left the store since the notice was queued is
        // gone; the notice of its removal follows.
        const bool wanted = change.value && change.value->key() == change.key &&
                            matches(*change.value, _lowerSearch);
        // Covers edits as well as removals: a renamed account that no longer passes the search
        // leaves the list, and one that newly passes arrives through the insertions below.
        if (listed && !wanted) {
            removals.push_back(change.key);
        } else if (listed && at->record == change.value) {
            // The same record stays listed; its fields may have changed.
            changed.push_back(at->id);
        } else if (listed) {
            // The key is unchanged, so the new record can take the old one's place without
            // disturbing the order.
            _entries[std::size_t(at - _entries.begin())].record = change.value;
            replaced.push_back(at->id);
        } else if (wanted) {
            insertions.push_back({change.key, idFor(change.key), change.value});
        }
    }

    // The ids are announced before single items, so the grid knows the new set of cards by the
    // time it is told which ones to refresh.
    if (!insertions.empty() || !removals.empty()) {
        merge(insertions, removals);
        Q_EMIT idsChanged();
    }
    for (const qint64 key : replaced)
        Q_EMIT itemReplaced(key);
    for (const qint64 key : changed)
        Q_EMIT itemChanged(key);
}

// Walks three sorted sequences side by side. With entries 9, 5, 1, insertions 7, 0 and removal 5,
// it takes 9, puts 7 in ahead of 5, drops 5, takes 1 and ends with 0. A removal out of display
// order would be passed by and block those after it.
void HomeAccountList::merge(Entries &insertions, const std::vector<RecordKey> &removals)
{
    Entries merged;
    merged.reserve(_entries.size() + insertions.size());
    auto insertion = insertions.begin();
    auto removal = removals.begin();
    for (Entry &entry : _entries) {
        while (insertion != insertions.end() && shownBefore(insertion->key, entry.key))
            merged.push_back(std::move(*insertion++));
        if (removal != removals.end() && *removal == entry.key) {
            ++removal;
            continue;
        }
        merged.push_back(std::move(entry));
    }
    // What is left belongs after the last entry; for an empty list that is all of the insertions.
    std::move(insertion, insertions.end(), std::back_inserter(merged));
    _entries = std::move(merged);
}

std::vector<qint64> HomeAccountList::ids() const
{
    std::vector<qint64> keys;
    keys.reserve(_entries.size());
    for (const Entry &entry : _entries)
        keys.push_back(entry.id);
    return keys;
}

OTPCollectionPtr HomeAccountList::recordFor(qint64 id) const
{
    std::optional<RecordKey> key;
    if (id >= 0) {
        key = id;
    } else {
        // The map runs from text to id, so the way back is a scan over the text keys seen so far.
        for (const auto &[text, textId] : _textIds)
            if (textId == id)
                key = RecordKey::text(text);
    }
    if (!key)
        return nullptr;
    // An id can outlive its entry, since text ids are kept when a key leaves the list. The key is
    // therefore looked up among the entries, and null means it is not listed now.
    const auto at = find(*key);
    return at != _entries.end() && at->key == *key ? at->record : nullptr;
}

} // namespace pendrel::app
