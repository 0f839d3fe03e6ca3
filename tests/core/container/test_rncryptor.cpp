// The password container's outcomes: round trips, sizes, and
// a table of every failure, which either raises or yields none.

#include "Forge.h"
#include "Printers.h"
#include "common/Errors.h"
#include "container/RNCryptor.h"

#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::test;

namespace {

const QString password = QStringLiteral("correct horse battery staple");

// Goes through Qt and not the project's base64 helper, so containers are put into text
// independently of it.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Qt's default decoding skips foreign characters, so a result here does not show that the text was
// well formed.
QByteArray unbase64(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

// PKCS#7, written out independently of RNCryptor's own padding.
QByteArray padded(const QByteArray &bytes)
{
    // p runs from 1 to 16 and is both the count and the value of the added bytes: 2 bytes get
    // fourteen 14s, 16 bytes get sixteen 16s.
    const auto p = static_cast<char>(16 - bytes.size() % 16);
    return bytes + QByteArray(p, p);
}

// Zeros after the two leading bytes, so no valid HMAC is meant. The size must be at least 2 for
// both writes to stay inside the array.
QByteArray versionThreeOptions(char options, qsizetype size)
{
    QByteArray bytes(size, '\0');
    bytes[0] = 3;
    bytes[1] = options;
    return bytes;
}

// What decrypt must do: throw one of the two errors, return nullopt, or return a text. The enum is
// scoped, so the bare FormatError and RangeError in the EXPECT_THROW lines below still name the
// exception types.
enum class Outcome { FormatError, RangeError, None, Text };

struct Case {
    const char *name;
    QString text;
    Outcome outcome;
    // Compared only for Outcome::Text; the other outcomes ignore it.
    QString expected = {};
};

} // namespace

// The cases also pin the order of the checks. A foreign version yields none even for one byte, so
// it is judged before any length, while version 3 alone raises. Foreign options are judged after
// the length: with options 0 the header is 18 bytes, and 18 + 32 for the HMAC makes 50, so 49
// bytes raise and 50 yield none. With options 1 the header is 34 bytes and the limit is 66, so 65
// bytes raise.
TEST(RNCryptor, EveryFailureEitherRaisesOrYieldsNone)
{
    const QByteArray valid = unbase64(RNCryptor::encrypt(password, QStringLiteral("secret")));
    // Same password and plaintext but its own salts and IV, so its HMAC has the right length and
    // does not fit the first container.
    const QByteArray other = unbase64(RNCryptor::encrypt(password, QStringLiteral("secret")));
    // 34 header bytes, 16 of ciphertext ("secret" padded from 6) and 32 of HMAC. The cuts at 33,
    // 34, 50 and 65 below rely on this layout.
    ASSERT_EQ(valid.size(), 82);
    // Changes one byte of a copy and leaves the HMAC as it was, so each case starts from the same
    // valid container.
    const auto changed = [&](qsizetype offset, char value) {
        QByteArray bytes = valid;
        bytes[offset] = value;
        return bytes;
    };

    // The padding cases turn on the last plaintext byte p, which says how many bytes to drop. 13
    // over 16 bytes leaves 3, "ABC"; 20 over 32 leaves 12, "twelve bytes"; 17 over 16 asks for
    // more than there is and yields none. For p = 0 the length of 16 takes in the literal's
    // terminating zero after 15 letters, and that zero stays in the result.
    const std::vector<Case> cases = {
        // The text is not base64.
        {"foreign character", QStringLiteral("Aw!!"), Outcome::FormatError},
        {"white space inside", QStringLiteral("QUJD QUJD"), Outcome::FormatError},
        {"wrong padding", QStringLiteral("QQ="), Outcome::FormatError},
        {"a dangling character", base64(valid) + QLatin1Char('A'), Outcome::FormatError},
        {"character beyond Latin-1", QStringLiteral("Aw€="), Outcome::FormatError},
        // The header or the HMAC would run past the end.
        {"empty text", QString(), Outcome::RangeError},
        {"version 3 alone", base64(QByteArray(1, 3)), Outcome::RangeError},
        {"v3 o1, cut in the encryption salt", base64(valid.left(5)), Outcome::RangeError},
        {"v3 o1, cut in the IV", base64(valid.left(33)), Outcome::RangeError},
        {"v3 o1, header only", base64(valid.left(34)), Outcome::RangeError},
        {"v3 o1, 65 bytes", base64(valid.left(65)), Outcome::RangeError},
        {"v3 o0, cut in the IV", base64(versionThreeOptions(0, 17)), Outcome::RangeError},
        {"v3 o0, 49 bytes", base64(versionThreeOptions(0, 49)), Outcome::RangeError},
        {"v3 o2, 49 bytes", base64(versionThreeOptions(2, 49)), Outcome::RangeError},
        // A version other than 3, or options other than 1.
        {"version 2, one byte", base64(QByteArray(1, 2)), Outcome::None},
        {"version 0, one byte", base64(QByteArray(1, 0)), Outcome::None},
        {"version 4, rest valid", base64(changed(0, 4)), Outcome::None},
        {"v3 o0, 50 bytes", base64(versionThreeOptions(0, 50)), Outcome::None},
        {"options 0, rest valid", base64(changed(1, 0)), Outcome::None},
        {"options 2, rest valid", base64(changed(1, 2)), Outcome::None},
        // The HMAC does not match.
        {"wrong password", RNCryptor::encrypt(QStringLiteral("wrong"), QStringLiteral("secret")),
         Outcome::None},
        {"HMAC of another container", base64(valid.left(50) + other.right(32)), Outcome::None},
        // The ciphertext is not whole blocks, behind a valid HMAC.
        {"empty ciphertext (66 bytes)", base64(withHmac(password, forgedHeader())), Outcome::None},
        {"15-byte ciphertext", base64(withHmac(password, forgedHeader() + QByteArray(15, 'x'))),
         Outcome::None},
        {"17-byte ciphertext", base64(withHmac(password, forgedHeader() + QByteArray(17, 'x'))),
         Outcome::None},
        // The padding, behind a valid HMAC.
        {"p = 17 over 16 bytes",
         base64(forgeContainer(password, QByteArray(15, 'a') + QByteArray(1, 17))), Outcome::None},
        {"p = 255 over 32 bytes",
         base64(forgeContainer(password, QByteArray(31, 'a') + QByteArray(1, '\xff'))),
         Outcome::None},
        {"p = 0 drops nothing", base64(forgeContainer(password, QByteArray("ABCDEFGHIJKLMNO", 16))),
         Outcome::Text, QStringLiteral("ABCDEFGHIJKLMNO") + QChar(0)},
        {"p = 16 over one block", base64(forgeContainer(password, QByteArray(16, 16))),
         Outcome::Text, QString()},
        {"only the last byte is read",
         base64(forgeContainer(password, "ABC" + QByteArray(12, 'x') + QByteArray(1, 13))),
         Outcome::Text, QStringLiteral("ABC")},
        {"p = 20 is not limited to 16",
         base64(forgeContainer(password, "twelve bytes" + QByteArray(19, 'y') + QByteArray(1, 20))),
         Outcome::Text, QStringLiteral("twelve bytes")},
        // The plaintext is not strict UTF-8, behind a valid HMAC.
        {"overlong '/'", base64(forgeContainer(password, padded("\xC0\xAF"))), Outcome::None},
        {"overlong three bytes", base64(forgeContainer(password, padded("\xE0\x80\xAF"))),
         Outcome::None},
        {"surrogate", base64(forgeContainer(password, padded("\xED\xA0\x80"))), Outcome::None},
        {"beyond U+10FFFF", base64(forgeContainer(password, padded("\xF4\x90\x80\x80"))),
         Outcome::None},
        {"truncated sequence", base64(forgeContainer(password, padded("ok\xE2\x82"))),
         Outcome::None},
        {"lone continuation byte", base64(forgeContainer(password, padded("\x80"))), Outcome::None},
        {"noncharacter is UTF-8", base64(forgeContainer(password, padded("\xEF\xBF\xBE"))),
         Outcome::Text, QString(QChar(0xFFFE))},
        {"initial byte-order mark is kept",
         base64(forgeContainer(password, padded("\xEF\xBB\xBFx"))), Outcome::Text,
         QString(QChar(0xFEFF)) + QLatin1Char('x')},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.outcome) {
        case Outcome::FormatError:
            EXPECT_THROW(RNCryptor::decrypt(password, c.text), FormatError);
            break;
        case Outcome::RangeError:
            EXPECT_THROW(RNCryptor::decrypt(password, c.text), RangeError);
            break;
        case Outcome::None:
            EXPECT_EQ(RNCryptor::decrypt(password, c.text), std::nullopt);
            break;
        case Outcome::Text:
            // An empty text differs from nullopt here, so "p = 16 over one block" passes only if
            // decrypt really returns a text.
            EXPECT_EQ(RNCryptor::decrypt(password, c.text), c.expected);
            break;
        }
    }
}

// Covers the whole container: header, ciphertext and HMAC. A flipped options byte must not raise
// either, as 82 bytes are enough for the 34-byte and the 18-byte header alike.
TEST(RNCryptor, AnySingleBitFlipYieldsNone)
{
    const QByteArray valid = unbase64(RNCryptor::encrypt(password, QStringLiteral("secret")));
    // Every bit of the version and options bytes; one bit of every other byte,
    // its position cycling through 0..7 (each flip costs a key derivation).
    std::vector<std::pair<qsizetype, int>> flips;
    for (int bit = 0; bit < 8; ++bit)
        flips.insert(flips.end(), {{0, bit}, {1, bit}});
    // Offset 8 flips bit 0 and offset 15 bit 7. The 80 offsets from 2 to 81 join the 16 flips
    // above, 96 decryptions in all.
    for (qsizetype offset = 2; offset < valid.size(); ++offset)
        flips.emplace_back(offset, static_cast<int>(offset % 8));

    for (const auto &[offset, bit] : flips) {
        QByteArray flipped = valid;
        flipped[offset] = static_cast<char>(flipped[offset] ^ (1 << bit));
        SCOPED_TRACE(testing::Message() << "byte " << offset << " bit " << bit);
        std::optional<QString> result;
        // Had decrypt thrown, result would still be empty and the comparison below would pass, so
        // the exception needs a check of its own.
        EXPECT_NO_THROW(result = RNCryptor::decrypt(password, base64(flipped)));
        EXPECT_EQ(result, std::nullopt);
    }
}

TEST(RNCryptor, TextComesBackUnchanged)
{
    // The zero character shows that the length and not a terminator ends the text, and the
    // byte-order mark must not be swallowed by the decoder. The last text takes 3000 UTF-8 bytes,
    // three for each unit.
    const QString texts[] = {
        QStringLiteral("café crème brûlée, naïve Ærø"),
        QStringLiteral("日本語のテキスト、中文、한국어"),
        QStringLiteral("Ελληνικά, русский, עברית, العربية"),
        QStringLiteral("emoji 😀👍🏽🇫🇷 and a ZWJ family 👨‍👩‍👧"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QString(QChar(0xFEFF)) + QStringLiteral("starts with a byte-order mark"),
        QString(),
        QString(1000, QChar(0x20AC)),
    };
    // The second password has a character beyond Latin-1 (€, U+20AC), and the empty one must work
    // like any other.
    const QString passwords[] = {password, QStringLiteral("pässwörd €"), QString()};
    for (const QString &p : passwords) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.left(20).toStdString());
            EXPECT_EQ(RNCryptor::decrypt(p, RNCryptor::encrypt(p, text)), text);
        }
    }
}

TEST(RNCryptor, LoneSurrogatesBecomeReplacementCharacters)
{
    // Not valid UTF-16, so no exact round trip: each lone surrogate is encoded
    // as U+FFFD (EF BF BD), the standard replacement. Under AddressSanitizer
    // this also checks the sizing of the UTF-8 buffer.
    const QChar replacement(QChar::ReplacementCharacter);
    // High surrogates in a row never form a pair, so the 300 units become 900 UTF-8 bytes, three
    // times the count of units.
    const std::pair<QString, QString> cases[] = {
        {QString(QChar(0xD800)), QString(replacement)},
        {QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b"),
         QStringLiteral("a") + replacement + QStringLiteral("b")},
        {QString(300, QChar(0xDBFF)), QString(300, replacement)},
        {QStringLiteral("ends high ") + QChar(0xD83D), QStringLiteral("ends high ") + replacement},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(RNCryptor::decrypt(password, RNCryptor::encrypt(password, text)), expected);
    }
}

// 82 bytes make 27 full groups of three and one byte over, so 28 groups of four characters: 112.
// The bytes 03 01 begin with the six-bit values 0 and 48, which are "A" and "w".
TEST(RNCryptor, EmptyPlaintextGivesTheShortestContainer)
{
    const QString text = RNCryptor::encrypt(password, QString());
    EXPECT_EQ(text.size(), 112);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Aw")));
    const QByteArray bytes = unbase64(text);
    ASSERT_EQ(bytes.size(), 82);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 1);
    const auto components = RNCryptorComponents::fromBuffer(bytes);
    ASSERT_TRUE(components);
    EXPECT_EQ(components->ciphertext.size(), 16);
    // An empty array and not nullopt: the password was right and there was nothing inside.
    EXPECT_EQ(RNCryptor::decryptBytes(password, bytes), QByteArray());
}

TEST(RNCryptor, CiphertextIsThePaddedLength)
{
    // p = 16 - (length mod 16): a whole block of padding after 16 bytes.
    const std::pair<QString, qsizetype> cases[] = {
        {QStringLiteral("fifteen bytes!!"), 16},
        {QStringLiteral("sixteen bytes!!!"), 32},
        {QStringLiteral("seventeen bytes!!"), 32},
        {QStringLiteral("é"), 16}, // two UTF-8 bytes
    };
    for (const auto &[plaintext, ciphertextSize] : cases) {
        SCOPED_TRACE(plaintext.toStdString());
        const QByteArray bytes = unbase64(RNCryptor::encrypt(password, plaintext));
        // 66 is the 34-byte header plus the 32-byte HMAC. Seventeen bytes get 15 of padding and so
        // fill 32, while "é" gets 14 and fills 16.
        EXPECT_EQ(bytes.size(), 66 + ciphertextSize);
        EXPECT_TRUE(base64(bytes).startsWith(QStringLiteral("Aw")));
    }
}

TEST(RNCryptor, EveryEncryptionIsNew)
{
    const QString a = RNCryptor::encrypt(password, QStringLiteral("same"));
    const QString b = RNCryptor::encrypt(password, QStringLiteral("same"));
    EXPECT_NE(a, b);
    // The slice spans two salts of 8 bytes and the IV of 16. It shows that they differ as a whole,
    // not that each of the three does.
    EXPECT_NE(unbase64(a).mid(2, 32), unbase64(b).mid(2, 32)); // salts and IV
    EXPECT_EQ(RNCryptor::decrypt(password, a), QStringLiteral("same"));
    EXPECT_EQ(RNCryptor::decrypt(password, b), QStringLiteral("same"));
}

TEST(RNCryptor, PasswordsAgreeingInTheLowEightBitsOpenTheSameContainer)
{
    // Ł (U+0141) -> 0x41 'A'; ź (U+017A) -> 0x7A 'z'.
    const QString text = RNCryptor::encrypt(QStringLiteral("Łódź"), QStringLiteral("plaintext"));
    EXPECT_EQ(RNCryptor::decrypt(QStringLiteral("Aódz"), text), QStringLiteral("plaintext"));
    // "Łódź" gives the bytes 41 F3 64 7A, as "Aódz" does; "Lodz" gives 4C 6F 64 7A, so its first
    // two bytes differ.
    EXPECT_EQ(RNCryptor::decrypt(QStringLiteral("Lodz"), text), std::nullopt);
}

TEST(RNCryptor, GenerateSaltDrawsEightFreshBytes)
{
    const QByteArray a = RNCryptor::generateSalt();
    const QByteArray b = RNCryptor::generateSalt();
    // Eight is also the length that encryptBytes demands of both salts.
    EXPECT_EQ(a.size(), 8);
    EXPECT_EQ(b.size(), 8);
    EXPECT_NE(a, b);
}

TEST(RNCryptor, HeaderSlicesDependOnTheOptionsByte)
{
    // Each byte from 2 on holds its own offset, so a slice taken from the wrong place cannot
    // compare equal. Parsing uses no password and does not check the HMAC, so these made-up bytes
    // will do.
    QByteArray bytes(82, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    bytes[0] = 3;

    bytes[1] = 1;
    auto header = RNCryptorHeader::fromBuffer(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->options, 1);
    EXPECT_EQ(header->encryptionSalt, bytes.mid(2, 8));
    EXPECT_EQ(header->hmacSalt, bytes.mid(10, 8));
    EXPECT_EQ(header->iv, bytes.mid(18, 16));
    EXPECT_EQ(header->length, 34);
    auto components = RNCryptorComponents::fromBuffer(bytes);
    ASSERT_TRUE(components);
    // The ciphertext is what remains between header and HMAC: 82 - 34 - 32 = 16 bytes.
    EXPECT_EQ(components->ciphertext, bytes.mid(34, 16));
    EXPECT_EQ(components->hmac, bytes.mid(50, 32));

    // Without the options bit both salts are absent, not empty, and the IV moves up from offset 18
    // to 2, which shortens the header from 34 bytes to 18.
    bytes[1] = 0;
    header = RNCryptorHeader::fromBuffer(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->options, 0);
    EXPECT_FALSE(header->encryptionSalt);
    EXPECT_FALSE(header->hmacSalt);
    EXPECT_EQ(header->iv, bytes.mid(2, 16));
    EXPECT_EQ(header->length, 18);

    // The version alone decides here: the length would be enough for either header.
    bytes[0] = 2;
    EXPECT_FALSE(RNCryptorHeader::fromBuffer(bytes));
    EXPECT_FALSE(RNCryptorComponents::fromBuffer(bytes));
}

// Each call gets one length wrong and the others right, so the error can only come from that
// argument. The salts are tried one byte short and one byte long, the IV one byte short.
TEST(RNCryptor, EncryptBytesNeedsSaltsOfEightAndAnIvOfSixteen)
{
    const QByteArray eight(8, 'a');
    const QByteArray sixteen(16, 'b');
    EXPECT_THROW(RNCryptor::encryptBytes(password, {}, QByteArray(7, 'a'), eight, sixteen),
                 ArgumentError);
    EXPECT_THROW(RNCryptor::encryptBytes(password, {}, eight, QByteArray(9, 'a'), sixteen),
                 ArgumentError);
    EXPECT_THROW(RNCryptor::encryptBytes(password, {}, eight, eight, QByteArray(15, 'b')),
                 ArgumentError);
}
