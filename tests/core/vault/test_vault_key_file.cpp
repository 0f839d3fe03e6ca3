// The vault's key file: the data key comes back only with the password it was
// wrapped under, every header field is checked, and any other changed byte
// fails authentication. Runs at libsodium's least cost so that it takes
// milliseconds.

#include "common/Errors.h"
#include "vault/VaultKeyFile.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// Both the fixture and the plain test at the end wrap under this password. It is 28 ASCII
// characters, so its UTF-8 form is 28 bytes long.
const QString password = QStringLiteral("correct horse battery staple");

QByteArray bytesOf(const SecretKey &key)
{
    // The bytes are copied, so the result stays valid after the key is gone. The key must not be
    // empty: its data() would then be null, and the array would come back empty instead of 32
    // bytes long.
    return QByteArray(reinterpret_cast<const char *>(key.data()), SecretKey::size);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own random key and a
// file freshly wrapped from it.
class VaultKeyFileTest : public testing::Test {
protected:
    SecretKey dataKey = SecretKey::random();
    // Must stay declared below dataKey: members are initialised in declaration order, and wrap()
    // reads the key.
    QByteArray file = VaultKeyFile::wrap(dataKey, password, KdfCost::fastest());
};

// FormatError means that both unwrap() and costOf() throw. None means that the header still passes
// its checks, and unwrap() returns nullopt because authentication fails.
enum class Outcome { FormatError, None };

struct Change {
    const char *name;
    std::function<void(QByteArray &)> apply;
    Outcome outcome;
};

std::function<void(QByteArray &)> setByte(qsizetype offset, char value)
{
    // Captures by value, because the closure is called from the table loop long after these
    // parameters are gone.
    return [=](QByteArray &bytes) { bytes[offset] = value; };
}

std::function<void(QByteArray &)> flipByte(qsizetype offset)
{
    // XOR with 1 changes the byte whatever it holds, which suits the random or encrypted parts,
    // where a fixed value could happen to match.
    return [=](QByteArray &bytes) { bytes[offset] = char(bytes[offset] ^ 0x01); };
}

} // namespace

TEST_F(VaultKeyFileTest, UnwrapsTheDataKeyWithItsPassword)
{
    ASSERT_EQ(file.size(), VaultKeyFile::fileSize);
    EXPECT_TRUE(file.startsWith("PDRLVKEY"));
    EXPECT_EQ(VaultKeyFile::costOf(file), KdfCost::fastest());

    const std::optional<SecretKey> unwrapped = VaultKeyFile::unwrap(file, password);
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(bytesOf(*unwrapped), bytesOf(dataKey));

    // Salt and nonce are fresh each time.
    const QByteArray again = VaultKeyFile::wrap(dataKey, password, KdfCost::fastest());
    // The slice covers bytes 24 to 63: 16 of salt, then 24 of nonce.
    EXPECT_NE(again.sliced(24, 40), file.sliced(24, 40));

    // Text beyond ASCII, and no text at all, are passwords like any other.
    for (const QString &other : {QStringLiteral("pässwörd 🔑"), QString()}) {
        const QByteArray wrapped = VaultKeyFile::wrap(dataKey, other, KdfCost::fastest());
        const std::optional<SecretKey> opened = VaultKeyFile::unwrap(wrapped, other);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(bytesOf(*opened), bytesOf(dataKey));
    }
}

TEST_F(VaultKeyFileTest, AnotherPasswordGivesNothing)
{
    // Case, a missing last character and a trailing space each count, so a password must reach the
    // key derivation without trimming or case folding. A wrong one is an ordinary result, not an
    // exception.
    for (const QString &other :
         {QString(), password.toUpper(), password.chopped(1), password + u' '})
        EXPECT_EQ(VaultKeyFile::unwrap(file, other), std::nullopt) << other.toStdString();
}

TEST_F(VaultKeyFileTest, EveryChangeIsRefusedOrFailsToOpen)
{
    // Numbers are little-endian: passes in bytes 12 to 15, memory in bytes 16 to 23. The least
    // memory, 8192, is 0x2000, so byte 17 holds 0x20; 0x1f there makes 7936, which is too little,
    // and 0x21 makes 8448, which is allowed. Setting byte 20 to 1 adds 2^32.
    const std::vector<Change> changes = {
        {"empty file", [](QByteArray &b) { b.clear(); }, Outcome::FormatError},
        {"one byte short", [](QByteArray &b) { b.chop(1); }, Outcome::FormatError},
        {"one byte long", [](QByteArray &b) { b.append('\0'); }, Outcome::FormatError},
        {"magic", setByte(0, 'p'), Outcome::FormatError},
        {"magic end", setByte(7, 'k'), Outcome::FormatError},
        {"version 0", setByte(8, 0), Outcome::FormatError},
        {"version 2", setByte(8, 2), Outcome::FormatError},
        {"key derivation 0", setByte(9, 0), Outcome::FormatError},
        {"key derivation 2", setByte(9, 2), Outcome::FormatError},
        {"first reserved byte", setByte(10, 1), Outcome::FormatError},
        {"second reserved byte", setByte(11, char(0x80)), Outcome::FormatError},
        {"no passes", setByte(12, 0), Outcome::FormatError},
        {"65 passes", setByte(12, 65), Outcome::FormatError},
        {"2^24 passes", setByte(15, 1), Outcome::FormatError},
        {"memory below the least", setByte(17, 0x1f), Outcome::FormatError},
        {"memory beyond 4 GiB", setByte(20, 1), Outcome::FormatError},
        {"memory's top byte", setByte(23, char(0x80)), Outcome::FormatError},
        // These still parse, but derive another key or open another way.
        {"2 passes", setByte(12, 2), Outcome::None},
        {"more memory", setByte(17, 0x21), Outcome::None},
        // 8193 bytes derive the same key as 8192 (Argon2 counts whole KiB):
        // only the header bound as associated data tells them apart.
        {"memory's low byte", setByte(16, 1), Outcome::None},
        {"salt first byte", flipByte(24), Outcome::None},
        {"salt last byte", flipByte(39), Outcome::None},
        {"nonce first byte", flipByte(40), Outcome::None},
        {"nonce last byte", flipByte(63), Outcome::None},
        {"wrapped key first byte", flipByte(64), Outcome::None},
        {"wrapped key last byte", flipByte(95), Outcome::None},
        {"tag last byte", flipByte(111), Outcome::None},
    };
    ASSERT_EQ(VaultKeyFile::costOf(file), KdfCost::fastest()); // the offsets above assume it

    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        QByteArray changed = file;
        change.apply(changed);
        // Catches a setByte() entry that writes the value already there, which would otherwise
        // test an intact file.
        ASSERT_NE(changed, file);
        if (change.outcome == Outcome::FormatError) {
            EXPECT_THROW(VaultKeyFile::unwrap(changed, password), FormatError);
            EXPECT_THROW(VaultKeyFile::costOf(changed), FormatError);
        } else {
            EXPECT_EQ(VaultKeyFile::unwrap(changed, password), std::nullopt);
            // costOf() takes no password and so cannot authenticate: it reports an altered cost as
            // long as it is in range. Only unwrap() finds the change.
            EXPECT_NO_THROW(VaultKeyFile::costOf(changed));
        }
    }
}

TEST_F(VaultKeyFileTest, HoldsNeitherThePasswordNorTheDataKey)
{
    const QByteArray key = bytesOf(dataKey);
    const QByteArray utf8 = password.toUtf8();
    // Slides an 8-byte window over the key, starting at 0 to 24, so a partial copy is found too. A
    // chance match with random bytes is negligible at that length.
    for (qsizetype i = 0; i + 8 <= key.size(); ++i)
        EXPECT_FALSE(file.contains(key.sliced(i, 8))) << "data key bytes at " << i;
    for (qsizetype i = 0; i + 8 <= utf8.size(); ++i)
        EXPECT_FALSE(file.contains(utf8.sliced(i, 8))) << "password bytes at " << i;
}

TEST(VaultKeyFile, WrapsOnlyAKeyAtAnAllowedCost)
{
    const SecretKey key = SecretKey::random();
    // A default-constructed key is empty, and wrap() must reject it even at a valid cost.
    EXPECT_THROW(VaultKeyFile::wrap(SecretKey(), password, KdfCost::fastest()), ArgumentError);

    const KdfCost least = KdfCost::fastest();
    // Each entry breaks one bound and keeps the other value valid, so a refusal points to that
    // bound. The least is 1 pass, so one fewer is 0; 2^32 passes would not fit the header's four
    // bytes.
    const KdfCost refused[] = {
        {.passes = least.passes - 1, .memoryBytes = least.memoryBytes},
        {.passes = VaultKeyFile::maxPasses + 1, .memoryBytes = least.memoryBytes},
        {.passes = quint64(1) << 32, .memoryBytes = least.memoryBytes},
        {.passes = least.passes, .memoryBytes = least.memoryBytes - 1},
        {.passes = least.passes, .memoryBytes = VaultKeyFile::maxMemoryBytes + 1},
    };
    for (const KdfCost &cost : refused)
        EXPECT_THROW(VaultKeyFile::wrap(key, password, cost), ArgumentError)
            << cost.passes << " passes, " << cost.memoryBytes << " bytes";

    // The standard cost is one that a file may record.
    const KdfCost standard = KdfCost::standard();
    // Compares the numbers only, so no slow derivation at the standard cost runs here.
    EXPECT_GE(standard.passes, least.passes);
    EXPECT_LE(standard.passes, VaultKeyFile::maxPasses);
    EXPECT_GE(standard.memoryBytes, least.memoryBytes);
    EXPECT_LE(standard.memoryBytes, VaultKeyFile::maxMemoryBytes);
}
