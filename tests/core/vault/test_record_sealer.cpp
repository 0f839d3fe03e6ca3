// The vault's frame sealer: values come back only under the key and head
// they were sealed with, every sealing uses a fresh nonce, and any changed
// or cut byte is refused.

#include "common/Errors.h"
#include "vault/RecordSealer.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// The literal is split because a hex escape takes every hex digit after it: joined, the "acc" of
// "account" would be read as part of \x01.
const QByteArray head = QByteArrayLiteral("\x01"
                                          "account-key");
const QByteArray value = QByteArrayLiteral("otpauth secret JBSWY3DPEHPK3PXP");

class RecordSealerTest : public testing::Test {
protected:
    RecordSealerTest() { sealer.setKey(SecretKey::random()); }

    RecordSealer sealer;
};

} // namespace

TEST_F(RecordSealerTest, RoundTripsValuesOfAnyLength)
{
    // The lengths run from empty to 70000 bytes, more than a 16-bit length could hold.
    for (const QByteArray &plain : {QByteArray(), QByteArray("x"), value, QByteArray(70000, 'v')}) {
        const QByteArray sealed = sealer.seal(head, plain);
        EXPECT_EQ(sealed.size(), plain.size() + RecordSealer::overhead);
        // Shorter values are skipped: first(8) needs eight bytes, and a single byte could turn up
        // in the sealed bytes by chance.
        if (plain.size() >= 8) {
            EXPECT_FALSE(sealed.contains(plain.first(8))) << "the value shows through";
        }
        EXPECT_EQ(sealer.open(head, sealed), plain) << plain.size();
    }
    // An empty head is a head like any other.
    EXPECT_EQ(sealer.open({}, sealer.seal({}, value)), value);
}

TEST_F(RecordSealerTest, SealingTheSameValueTwiceGivesDifferentBytes)
{
    const QByteArray first = sealer.seal(head, value);
    const QByteArray second = sealer.seal(head, value);
    EXPECT_NE(first.first(RecordSealer::nonceSize), second.first(RecordSealer::nonceSize));
    // Compared apart from the nonce, so that a new nonce in front of identical ciphertext and tag
    // would still fail.
    EXPECT_NE(first.sliced(RecordSealer::nonceSize), second.sliced(RecordSealer::nonceSize));
}

TEST_F(RecordSealerTest, RefusesEveryChangedBitAndEveryCut)
{
    const QByteArray sealed = sealer.seal(head, value);
    // Nonce, ciphertext and tag are all covered.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray changed = sealed;
            // Flips exactly one bit: for bit 3 the mask is 8, and the other seven bits stay as
            // they were.
            changed[i] = char(changed[i] ^ (1 << bit));
            EXPECT_EQ(sealer.open(head, changed), std::nullopt) << "byte " << i << " bit " << bit;
        }
    }
    // Stops one short of the full size, which would open. The cuts include sizes below the
    // overhead, down to no bytes at all, and these too must give nullopt.
    for (qsizetype size = 0; size < sealed.size(); ++size)
        EXPECT_EQ(sealer.open(head, sealed.first(size)), std::nullopt) << size;
    EXPECT_EQ(sealer.open(head, sealed + '\0'), std::nullopt);
}

TEST_F(RecordSealerTest, RefusesAnotherHeadOrKey)
{
    const QByteArray sealed = sealer.seal(head, value);
    QByteArray otherType = head;
    otherType[0] = '\x02';
    // Empty, another first byte, one byte shorter, one byte longer: the head must match in length
    // as well as content.
    for (const QByteArray &other : {QByteArray(), otherType, head.chopped(1), head + 'x'})
        EXPECT_EQ(sealer.open(other, sealed), std::nullopt) << other.toHex().constData();

    RecordSealer otherKey;
    otherKey.setKey(SecretKey::random());
    EXPECT_EQ(otherKey.open(head, sealed), std::nullopt);
}

TEST(RecordSealer, WithoutAKeyNeitherSealsNorOpens)
{
    RecordSealer sealer;
    EXPECT_FALSE(sealer.hasKey());
    EXPECT_THROW(sealer.seal(head, value), StateError);
    EXPECT_THROW(sealer.open(head, QByteArray(64, 'x')), StateError);
    // With a key, empty input gives nullopt. Without one it throws, so a missing key is never
    // mistaken for refused data.
    EXPECT_THROW(sealer.open(head, {}), StateError);

    sealer.setKey(SecretKey::random());
    ASSERT_TRUE(sealer.hasKey());
    // Sealed while the key is held, so the later throw from open can only come from forget, not
    // from bad input.
    const QByteArray sealed = sealer.seal(head, value);

    sealer.forget();
    EXPECT_FALSE(sealer.hasKey());
    EXPECT_THROW(sealer.seal(head, value), StateError);
    EXPECT_THROW(sealer.open(head, sealed), StateError);
}
