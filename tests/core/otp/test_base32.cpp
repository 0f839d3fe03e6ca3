#include "common/Errors.h"
#include "otp/Base32.h"
#include "otp/OTP.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

struct Accepted {
    const char16_t *text;
    const char *hex;
};

// RFC 4648 test strings ("f", "fo", ... "foobar") with and without padding,
// plus the rules on what stops decoding and what an incomplete group yields.
const Accepted acceptedCases[] = {
    {u"", ""},
    {u"=", ""},
    {u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "3132333435363738393031323334353637383930"},
    {u"MY======", "66"},
    {u"MZXQ====", "666f"},
    {u"MZXW6===", "666f6f"},
    {u"MZXW6YQ=", "666f6f62"},
    {u"MZXW6YTBOI======", "666f6f626172"},
    // Incomplete last groups of 1 to 7 characters.
    {u"M", ""},
    {u"MY", "66"},
    {u"MZX", ""},
    {u"MZXQ", "666f"},
    {u"MZXW6", "666f6f"},
    {u"MZXW6Y", ""},
    {u"MZXW6YQ", "666f6f62"},
    {u"MZXW6YTBMY", "666f6f626166"},
    // Leftover low bits of the last character are dropped ("MZ" = 01100 11001).
    {u"MZ", "66"},
    // Everything after the first "=" is ignored.
    {u"MY=AAAAA", "66"},
    {u"MZXW6YTB=MZXW6", "666f6f6261"},
    {u"=MZXW6YTB", ""},
};

} // namespace

TEST(Base32, DecodesAcceptedTexts)
{
    for (const Accepted &c : acceptedCases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Base32::decode(text).toHex(), QByteArray(c.hex));
        EXPECT_TRUE(OTP::isBase64Encoded(text));
    }
}

TEST(Base32, RejectsCharactersOutsideTheAlphabet)
{
    const char16_t *rejected[] = {
        u"mzxw6ytb",  // lower case
        u"MZXW6ytb",  // partly lower case
        u"MZXW 6YTB", // space
        u"MZXW0",
        u"MZXW1",
        u"MZXW8",
        u"MZXW9",
        u"MZXW-6YTB",      // hyphen
        u"MY=a",           // bad character after the padding still counts
        u"MZXW\u00c46YTB", // non-ASCII letter
        u"12345678901234567890",
    };
    for (const char16_t *raw : rejected) {
        const QString text = QString::fromUtf16(raw);
        SCOPED_TRACE(text.toStdString());
        try {
            Base32::decode(text);
            ADD_FAILURE() << "decoded";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid Base32 characters"));
        }
        EXPECT_FALSE(Base32::tryDecode(text).has_value());
        EXPECT_FALSE(OTP::isBase64Encoded(text));
    }
}

TEST(Base32, EncodesWithoutPaddingAndDecodesBack)
{
    // The RFC 4648 strings, and bytes of every value.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(Base32::encode(QByteArray(bytes)), QString::fromLatin1(text)) << bytes;

    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all.append(static_cast<char>(value));
    for (qsizetype length = 0; length <= all.size(); length += 37)
        EXPECT_EQ(Base32::decode(Base32::encode(all.first(length))), all.first(length)) << length;
}
