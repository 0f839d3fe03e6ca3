// The vault's key holder: exact-length copies, fresh random keys, and the
// emptiness that moving and wiping leave behind.

#include "common/Errors.h"
#include "vault/SecretKey.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

QByteArray bytesOf(const SecretKey &key)
{
    return QByteArray(reinterpret_cast<const char *>(key.data()), SecretKey::size);
}

} // namespace

TEST(SecretKey, CopyHoldsExactlyTheGivenBytes)
{
    const QByteArray bytes =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const SecretKey key = SecretKey::copyOf(bytes);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(bytesOf(key), bytes);

    for (const qsizetype length : {0, 31, 33, 64})
        EXPECT_THROW(SecretKey::copyOf(QByteArray(length, 'k')), ArgumentError) << length;
}

TEST(SecretKey, RandomKeysDiffer)
{
    const SecretKey first = SecretKey::random();
    const SecretKey second = SecretKey::random();
    EXPECT_NE(bytesOf(first), bytesOf(second));
    EXPECT_NE(bytesOf(first), QByteArray(SecretKey::size, '\0'));
}

TEST(SecretKey, MovingAndWipingLeaveItEmpty)
{
    SecretKey key = SecretKey::random();
    const QByteArray bytes = bytesOf(key);

    SecretKey moved = std::move(key);
    EXPECT_TRUE(
        key.isEmpty()); // NOLINT(bugprone-use-after-move): the state after a move is the point
    EXPECT_EQ(key.data(), nullptr);
    EXPECT_EQ(bytesOf(moved), bytes);

    // Assigning over a held key replaces it.
    moved = SecretKey::copyOf(QByteArray(SecretKey::size, 'a'));
    EXPECT_EQ(bytesOf(moved), QByteArray(SecretKey::size, 'a'));

    moved.wipe();
    EXPECT_TRUE(moved.isEmpty());
    moved.wipe(); // twice is harmless
    EXPECT_TRUE(moved.isEmpty());
}
