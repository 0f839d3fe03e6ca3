/*
 * Checks the defaults of a new record and its tie to the store that keeps it. attachTo gives the
 * record a store and a key; after that save and saveSoon hand the record to the store under that
 * key, and remove passes the key on for deletion. The store in turn calls detach, and from then on
 * saving throws StateError until the record is attached again.
 */
#include "collections/OTPCollection.h"
#include "collections/RecordStore.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

using namespace pendrel;

TEST(OTPCollection, DefaultsMatchANewAccount)
{
    auto record = OTPCollection::create();
    EXPECT_EQ(record->otpType, QStringLiteral("totp"));
    EXPECT_EQ(record->periodSeconds, 30);
    EXPECT_EQ(record->otpLength, 6);
    EXPECT_EQ(record->currentCounter, 0);
    EXPECT_EQ(record->algorithm, QStringLiteral("SHA1"));
    EXPECT_TRUE(record->isActive);
    EXPECT_TRUE(record->accountName.isEmpty());
    EXPECT_TRUE(record->otpValue.isEmpty());
    EXPECT_TRUE(record->secretKey.isEmpty());
    EXPECT_TRUE(record->issuerName.isEmpty());
    EXPECT_FALSE(record->createdAt.has_value());
    EXPECT_FALSE(record->key().has_value());
}

namespace {
// Records every call, the way the account store will receive them.
class RecordingStore : public RecordStore {
public:
    void put(const RecordKey &key, std::shared_ptr<OTPCollection> record) override
    {
        puts.emplace_back(key, record);
    }
    // done runs before putSoon returns, with null for success, so a test can look at the outcome
    // right after saveSoon.
    void putSoon(const RecordKey &key, std::shared_ptr<OTPCollection> record,
                 SaveDone done) override
    {
        puts.emplace_back(key, record);
        done(nullptr);
    }
    void remove(const RecordKey &key) override
    {
        removed.push_back(key);
        // After save and saveSoon the same record is listed twice under one key, so detach reaches
        // it twice and has to bear that.
        for (auto &[k, record] : puts)
            if (k == key)
                record->detach();
    }
    std::vector<std::pair<RecordKey, std::shared_ptr<OTPCollection>>> puts;
    std::vector<RecordKey> removed;
};
} // namespace

TEST(OTPCollection, SaveAndRemoveNeedAStore)
{
    auto record = OTPCollection::create({.accountName = QStringLiteral("alice")});
    EXPECT_THROW(record->save(), StateError);
    EXPECT_THROW(record->remove(), StateError);
}

TEST(OTPCollection, StoredRecordWritesItselfBackUnderItsKey)
{
    RecordingStore store;
    auto record = OTPCollection::create();
    record->attachTo(store, 7);
    record->save();
    ASSERT_EQ(store.puts.size(), 1u);
    EXPECT_EQ(store.puts[0].first, 7);
    EXPECT_EQ(store.puts[0].second, record);

    bool told = false;
    record->saveSoon([&told](const PendrelError *failure) { told = failure == nullptr; });
    EXPECT_TRUE(told);
    ASSERT_EQ(store.puts.size(), 2u);
    EXPECT_EQ(store.puts[1].first, 7);

    record->remove();
    EXPECT_EQ(store.removed, std::vector<RecordKey>{7});
    EXPECT_FALSE(record->isStored());
    EXPECT_THROW(record->save(), StateError);
    EXPECT_THROW(record->saveSoon([](const PendrelError *) {}), StateError);
    // The two refused saves must not have reached the store, so the count stays at two.
    EXPECT_EQ(store.puts.size(), 2u);

    // A text key is used as it is.
    const RecordKey text = RecordKey::text(QStringLiteral("7"));
    // The text "7" is not the integer 7 used above, so a key converted on the way would show here.
    record->attachTo(store, text);
    record->save();
    record->remove();
    EXPECT_EQ(store.puts.back().first, text);
    EXPECT_EQ(store.removed.back(), text);
}
