#include "pages/HomeAccountList.h"

#include <algorithm>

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

void HomeAccountList::apply(const BoxChange &change)
{
    const auto at = find(change.key);
    const bool listed = at != _entries.end() && at->key == change.key;
    // A record that has left the store since the notice was queued is gone;
    // the notice of its removal follows.
    const bool wanted =
        change.value && change.value->key() == change.key && matches(*change.value, _lowerSearch);
    if (listed && !wanted) {
        _entries.erase(at);
        Q_EMIT idsChanged();
    } else if (listed && at->record == change.value) {
        // The same record stays listed; its fields may have changed.
        Q_EMIT itemChanged(change.key);
    } else if (listed) {
        _entries[std::size_t(at - _entries.begin())].record = change.value;
        Q_EMIT itemReplaced(change.key);
    } else if (wanted) {
        _entries.insert(at, {change.key, change.value});
        Q_EMIT idsChanged();
    }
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
