/*
 * Checks both directions of the backup text: writeBackupPayload turns a list of records into one
 * JSON array, and readBackupPayload turns such an array back into new records. The written text is
 * compared character by character, after withoutIdentifiers has masked the random part. The reader
 * is laxer about spacing and missing keys, but one bad element or stray character makes it throw
 * for the whole text.
 */
#include "collections/BackupPayload.h"
#include "common/Errors.h"
#include "time/Clock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// The identifier is random; every other character of the payload is fixed.
QString withoutIdentifiers(QString payload)
{
    // Only upper-case hex digits and dashes match, 36 in all, so an identifier of another shape
    // stays in the text and fails the exact comparison.
    static const QRegularExpression id(QStringLiteral("\"identifier\":\"[0-9A-F-]{36}\""));
    return payload.replace(id, QStringLiteral("\"identifier\":\"ID\""));
}

} // namespace

TEST(BackupPayload, WriterTextIsExact)
{
    EXPECT_EQ(writeBackupPayload({}), QStringLiteral("[]"));

    // The time ends in 999 microseconds to show that milliseconds are cut, not rounded:
    // 1700000000123999 becomes 1700000000123, not 1700000000124.
    auto first = OTPCollection::create({
        .accountName = QStringLiteral("Ünïcødé 名前 🙂"),
        .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
        .issuerName = QStringLiteral("Q\"uote\\ / tab\t"),
        .createdAt = DateTime{1'700'000'000'123'999, false},
    });
    const QString one = QStringLiteral(
        R"({"secret":"JBSWY3DPEHPK3PXP","issuer":"Q\"uote\\ / tab\t","period":30,"digits":6,)"
        R"("type":"totp","label":"Ünïcødé 名前 🙂","algorithm":"sha1","generationTime":1700000000123,)"
        R"("identifier":"ID"})");
    EXPECT_EQ(withoutIdentifiers(writeBackupPayload({first})),
              QStringLiteral("[") + one + QStringLiteral("]"));

    // With no createdAt the generationTime key stays and holds null; the hotp type swaps period
    // for counter.
    auto second = OTPCollection::create({
        .otpType = QStringLiteral("hotp"),
        .currentCounter = 3,
        .otpLength = 8,
        .secretKey = QStringLiteral("abc"),
        .algorithm = QStringLiteral("SHA512"),
    });
    const QString two = QStringLiteral(
        R"({"secret":"abc","issuer":"","digits":8,"counter":3,"type":"hotp","label":"",)"
        R"("algorithm":"sha512","generationTime":null,"identifier":"ID"})");
    EXPECT_EQ(withoutIdentifiers(writeBackupPayload({first, second})),
              QStringLiteral("[") + one + QStringLiteral(", ") + two + QStringLiteral("]"));
}

TEST(BackupPayload, ReaderTakesAnyStandardArrayOfObjects)
{
    auto original = OTPCollection::create(
        {.accountName = QStringLiteral("名前"), .secretKey = QStringLiteral("S")});
    const auto back = readBackupPayload(writeBackupPayload({original, original}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->accountName, QStringLiteral("名前"));
    EXPECT_NE(back[0], back[1]);

    const auto loose = readBackupPayload(
        QStringLiteral(" [ {\"label\" : \"b\",\n \"digits\":6} ,{\"digits\":8}]\n"));
    ASSERT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose[0]->accountName, QStringLiteral("b"));
    EXPECT_EQ(loose[1]->otpLength, 8);
    EXPECT_TRUE(readBackupPayload(QStringLiteral("[]")).empty());
}

TEST(BackupPayload, ReaderRefusesAnythingElseWhole)
{
    // Several cases start with a good record, so a reader that kept what it had parsed before the
    // fault would return instead of throwing. An object without digits is refused too, since that
    // key is required.
    const char *cases[] = {
        "",
        "not json",
        "{\"digits\": 6}",
        "[{\"digits\": 6}] trailing",
        "[{\"digits\": 6}, 5]",
        "[{\"digits\": 6}, {}]",
        "[{\"digits\": 6}, {\"digits\": 1e300}]",
        "[{\"digits\": 6},",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readBackupPayload(QString::fromUtf8(text)), PendrelError);
    }
    // The whole text is one array: nothing may hide behind a NUL character.
    EXPECT_THROW(readBackupPayload(QStringLiteral("[]") + QChar(u'\0') + QStringLiteral("garbage")),
                 FormatError);
    EXPECT_THROW(readBackupPayload(QStringLiteral("[{\"digits\": 6}]") + QChar(u'\0')),
                 FormatError);
}

TEST(BackupPayload, TextsComeBackExactlyEvenWithALeadingByteOrderMark)
{
    // A decoder may drop a leading U+FEFF as an encoding mark; here it is part of the value, and
    // an issuer of that one character must not come back empty.
    const QString bom(QChar(0xFEFF));
    auto original = OTPCollection::create({.accountName = bom + QStringLiteral("name"),
                                           .secretKey = bom + QStringLiteral("JBSWY3DP"),
                                           .issuerName = bom});
    const auto back = readBackupPayload(writeBackupPayload({original}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->secretKey, bom + QStringLiteral("JBSWY3DP"));
    EXPECT_EQ(back[0]->accountName, bom + QStringLiteral("name"));
    EXPECT_EQ(back[0]->issuerName, bom);
}

TEST(BackupPayload, DeepNestingIsRefusedNotOverflowed)
{
    // A parser that recursed once per bracket would need 100000 nested calls here; the refusal has
    // to come as an exception.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    EXPECT_THROW(readBackupPayload(deep), FormatError);
}
