// The store's sorted table against an ordered map doing the same work: single
// inserts, batches that fall between the keys held, batch erasures of present
// and absent keys, integer and text keys mixed.

#include "store/EntryTable.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace pendrel::test {
namespace {

// Integers from 0 to 59 and twenty texts, so that batches land between,
// before and after the keys held, on both sides of the integer-text border.
RecordKey keyOf(int draw)
{
    if (draw < 60)
        return draw;
    return RecordKey::text(QStringLiteral("k%1").arg(draw % 20, 2, 10, QLatin1Char('0')));
}

std::vector<std::pair<RecordKey, int>> itemsOf(const EntryTable<int> &table)
{
    return {table.begin(), table.end()};
}

std::vector<std::pair<RecordKey, int>> itemsOf(const std::map<RecordKey, int> &map)
{
    return {map.begin(), map.end()};
}

TEST(EntryTable, HoldsWhatAnOrderedMapHoldsThroughMixedBatches)
{
    std::mt19937 random(20240613);
    const auto draw = [&random] { return int(random() % 80); };
    EntryTable<int> table;
    std::map<RecordKey, int> expected;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        switch (random() % 3) {
        case 0: { // one key, new or replaced
            const RecordKey key = keyOf(draw());
            table.insert(key, round);
            expected[key] = round;
            break;
        }
        case 1: { // absent keys only, distinct, in any order
            std::vector<EntryTable<int>::Item> batch;
            std::map<RecordKey, int> chosen;
            for (int n = int(random() % 12); n > 0; --n) {
                const RecordKey key = keyOf(draw());
                if (!expected.count(key) && chosen.emplace(key, round).second)
                    batch.emplace_back(key, round);
            }
            std::shuffle(batch.begin(), batch.end(), random);
            table.insertAll(batch);
            expected.insert(chosen.begin(), chosen.end());
            break;
        }
        default: { // present and absent keys, some twice
            std::vector<RecordKey> keys;
            for (int n = int(random() % 12); n > 0; --n)
                keys.push_back(keyOf(draw()));
            table.eraseAll(keys);
            for (const RecordKey &key : keys)
                expected.erase(key);
        }
        }
        ASSERT_EQ(itemsOf(table), itemsOf(expected));
        for (int i = 0; i < 80; ++i) {
            const auto found = expected.find(keyOf(i));
            const int *value = table.find(keyOf(i));
            ASSERT_EQ(value != nullptr, found != expected.end())
                << keyOf(i).toString().toStdString();
            if (value) {
                EXPECT_EQ(*value, found->second);
            }
        }
    }
}

} // namespace
} // namespace pendrel::test
