#include "pages/HomeAccountList.h"

#include <algorithm>
#include <iterator>

namespace pendrel::app {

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
    // The store hands its records out in ascending key order, so the
    // reversed walk is already newest first.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const std::optional<qint64> key = (*it)->key();
        if (key && matches(**it, _lowerSearch))
            _entries.push_back({*key, *it});
    }
    Q_EMIT reset();
}

HomeAccountList::Entries::const_iterator HomeAccountList::find(qint64 key) const
{
    return std::lower_bound(_entries.begin(), _entries.end(), key,
                            [](const Entry &entry, qint64 k) { return entry.key > k; });
}

void HomeAccountList::apply(std::span<const BoxChange> changes)
{
    // Only the last notice of a key counts: it carries what is under the key
    // now. Highest key first, as the list runs.
    std::vector<const BoxChange *> latest;
    latest.reserve(changes.size());
    for (const BoxChange &change : changes)
        latest.push_back(&change);
    std::stable_sort(latest.begin(), latest.end(),
                     [](const BoxChange *a, const BoxChange *b) { return a->key > b->key; });

    Entries insertions;
    std::vector<qint64> removals;
    std::vector<qint64> changed;
    std::vector<qint64> replaced;
    for (auto it = latest.begin(); it != latest.end(); ++it) {
        if (std::next(it) != latest.end() && (*std::next(it))->key == (*it)->key)
            continue;
        const BoxChange &change = **it;
        const auto at = find(change.key);
        const bool listed = at != _entries.end() && at->key == change.key;
        // A record that has left the store since the notice was queued is
        // gone; the notice of its removal follows.
        const bool wanted = change.value && change.value->key() == change.key &&
                            matches(*change.value, _lowerSearch);
        if (listed && !wanted) {
            removals.push_back(change.key);
        } else if (listed && at->record == change.value) {
            // The same record stays listed; its fields may have changed.
            changed.push_back(change.key);
        } else if (listed) {
            _entries[std::size_t(at - _entries.begin())].record = change.value;
            replaced.push_back(change.key);
        } else if (wanted) {
            insertions.push_back({change.key, change.value});
        }
    }

    if (!insertions.empty() || !removals.empty()) {
        merge(insertions, removals);
        Q_EMIT idsChanged();
    }
    for (const qint64 key : replaced)
        Q_EMIT itemReplaced(key);
    for (const qint64 key : changed)
        Q_EMIT itemChanged(key);
}

void HomeAccountList::merge(Entries &insertions, const std::vector<qint64> &removals)
{
    Entries merged;
    merged.reserve(_entries.size() + insertions.size());
    auto insertion = insertions.begin();
    auto removal = removals.begin();
    for (Entry &entry : _entries) {
        while (insertion != insertions.end() && insertion->key > entry.key)
            merged.push_back(std::move(*insertion++));
        if (removal != removals.end() && *removal == entry.key) {
            ++removal;
            continue;
        }
        merged.push_back(std::move(entry));
    }
    std::move(insertion, insertions.end(), std::back_inserter(merged));
    _entries = std::move(merged);
}

std::vector<qint64> HomeAccountList::ids() const
{
    std::vector<qint64> keys;
    keys.reserve(_entries.size());
    for (const Entry &entry : _entries)
        keys.push_back(entry.key);
    return keys;
}

OTPCollectionPtr HomeAccountList::recordFor(qint64 key) const
{
    const auto at = find(key);
    return at != _entries.end() && at->key == key ? at->record : nullptr;
}

} // namespace pendrel::app
