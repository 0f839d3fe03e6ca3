#include "pages/HomeAccountList.h"

#include <algorithm>

namespace pendrel::app {
namespace {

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
        const std::optional<RecordKey> key = record->key();
        if (key && key->isInteger() == integer && matches(*record, _lowerSearch))
            _entries.push_back({*key, idFor(*key), record});
    };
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
    const qint64 id = -qint64(_textIds.size()) - 1;
    _textIds.emplace(text, id);
    return id;
}

HomeAccountList::Entries::const_iterator HomeAccountList::find(const RecordKey &key) const
{
    return std::lower_bound(
        _entries.begin(), _entries.end(), key,
        [](const Entry &entry, const RecordKey &k) { return shownBefore(entry.key, k); });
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
        Q_EMIT itemChanged(at->id);
    } else if (listed) {
        _entries[std::size_t(at - _entries.begin())].record = change.value;
        Q_EMIT itemReplaced(at->id);
    } else if (wanted) {
        _entries.insert(at, {change.key, idFor(change.key), change.value});
        Q_EMIT idsChanged();
    }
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
        for (const auto &[text, textId] : _textIds)
            if (textId == id)
                key = RecordKey::text(text);
    }
    if (!key)
        return nullptr;
    const auto at = find(*key);
    return at != _entries.end() && at->key == *key ? at->record : nullptr;
}

} // namespace pendrel::app
