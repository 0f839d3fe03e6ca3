#pragma once
// Values under record keys, kept in one array in ascending key order (integer
// keys, then text keys) and found by binary search. A tree would cost every
// value a node of its own, with three pointers and malloc's bookkeeping; a
// store of many accounts holds one item per account here and nothing else.
//
// Inserting or erasing moves the items behind the place it happens, so any
// pointer or iterator into the table is good only until the table next gains
// or loses an item; replacing a value in place keeps them. Many keys at once
// go in or out in one pass (insertAll, eraseAll), never one move per key.

#include "collections/RecordKey.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace pendrel {

template <typename Value> class EntryTable {
public:
    using Item = std::pair<RecordKey, Value>;
    using iterator = typename std::vector<Item>::iterator;
    using const_iterator = typename std::vector<Item>::const_iterator;

    // In key order. The keys must not be changed through these.
    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    void reserve(std::size_t count) { _items.reserve(count); }
    void clear()
    {
        // Gives the memory back too: a sealed store holds no accounts.
        std::vector<Item>().swap(_items);
    }

    // The value under the key; null when it has none.
    Value *find(const RecordKey &key) { return findIn(*this, key); }
    const Value *find(const RecordKey &key) const { return findIn(*this, key); }
    bool contains(const RecordKey &key) const { return find(key) != nullptr; }

    // Sets the value under the key, adding the key when it is new: a move of
    // the items behind it, none when the key is above every key held, as it
    // is for each item of a table filled in key order.
    Value &insert(RecordKey key, Value value)
    {
        if (_items.empty() || _items.back().first < key) {
            _items.emplace_back(std::move(key), std::move(value));
            return _items.back().second;
        }
        auto place = lowerBound(key);
        if (place->first == key) {
            place->second = std::move(value);
            return place->second;
        }
        return _items.emplace(place, std::move(key), std::move(value))->second;
    }

    // Adds items whose keys are distinct and not in the table, in any order,
    // with one merge.
    void insertAll(std::vector<Item> items)
    {
        if (items.empty())
            return;
        std::sort(items.begin(), items.end(), byKey);
        // Only the items from the first new key on take part in the merge.
        const auto firstMoved = lowerBound(items.front().first) - _items.begin();
        const auto oldEnd = std::ptrdiff_t(_items.size());
        _items.insert(_items.end(), std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
        std::inplace_merge(_items.begin() + firstMoved, _items.begin() + oldEnd, _items.end(),
                           byKey);
    }

    // Removes every key among `keys` that the table holds, in one pass from
    // the first of them on.
    void eraseAll(std::vector<RecordKey> keys)
    {
        if (keys.empty())
            return;
        std::sort(keys.begin(), keys.end());
        auto next = keys.cbegin();
        auto kept = lowerBound(keys.front());
        for (auto item = kept; item != _items.end(); ++item) {
            while (next != keys.cend() && *next < item->first)
                ++next;
            if (next != keys.cend() && *next == item->first)
                continue;
            if (kept != item)
                *kept = std::move(*item);
            ++kept;
        }
        _items.erase(kept, _items.end());
    }

private:
    static bool byKey(const Item &a, const Item &b) { return a.first < b.first; }

    iterator lowerBound(const RecordKey &key) { return lowerBoundIn(_items, key); }

    template <typename Items> static auto lowerBoundIn(Items &items, const RecordKey &key)
    {
        return std::lower_bound(
            items.begin(), items.end(), key,
            [](const Item &item, const RecordKey &k) { return item.first < k; });
    }

    template <typename Table> static auto findIn(Table &table, const RecordKey &key)
    {
        const auto found = lowerBoundIn(table._items, key);
        return found != table._items.end() && found->first == key ? &found->second : nullptr;
    }

    std::vector<Item> _items;
};

} // namespace pendrel
