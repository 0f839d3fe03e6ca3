// The container's base64 helper against Qt's decoder, whose acceptance it keeps.

#include "Printers.h"
#include "container/Base64.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// What Qt's strict decoder makes of the text, minus the one case the helper
// rejects on purpose: a lone final character (length 1 mod 4).
std::optional<QByteArray> qtDecode(const QString &text)
{
    auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.size() % 4 == 1)
        return std::nullopt;
    return result.decoded;
}

} // namespace

TEST(Base64, AcceptsAndDecodesExactlyWhatQtDoesOnEveryShortText)
{
    // Every text of up to 6 characters over letters of both cases, digits,
    // "+", "/", "=", and characters that are not base64 (space, URL-safe "-",
    // a Latin-1 and a non-Latin-1 character).
    const QString letters = QStringLiteral("Aw0+/= -é€");
    std::vector<QString> texts = {QString()};
    int mismatches = 0;
    for (int length = 1; length <= 6; ++length) {
        std::vector<QString> longer;
        for (const QString &prefix : texts)
            if (prefix.size() == length - 1)
                for (QChar c : letters)
                    longer.push_back(prefix + c);
        for (const QString &text : longer)
            if (base64::decode(text) != qtDecode(text) && ++mismatches <= 10)
                ADD_FAILURE() << "differs on \"" << text.toStdString() << "\"";
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(texts.size(), 1000000u);
}

TEST(Base64, TableOfEdgeCases)
{
    const std::pair<QString, std::optional<QByteArray>> cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("QQ=="), QByteArray("A")},
        {QStringLiteral("QQ"), QByteArray("A")}, // unpadded, as Qt accepts
        {QStringLiteral("QUI="), QByteArray("AB")},
        {QStringLiteral("QUJD"), QByteArray("ABC")},
        {QStringLiteral("QR=="), QByteArray("A")},   // non-zero spare bits, as Qt
        {QStringLiteral("QUJDQ"), std::nullopt},     // lone final character
        {QStringLiteral("QQ="), std::nullopt},       // incomplete padding
        {QStringLiteral("QUJD===="), std::nullopt},  // padding beyond a group
        {QStringLiteral("QQ==QQ=="), std::nullopt},  // padding inside
        {QStringLiteral("QUJD\n"), std::nullopt},    // white space
        {QStringLiteral("-_8="), std::nullopt},      // URL-safe alphabet
        {QStringLiteral("QU\u0142D"), std::nullopt}, // U+0142, low byte 'B'
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(base64::decode(text), expected);
    }
}

TEST(Base64, EncodesAsQtAcrossChunkBoundaries)
{
    QRandomGenerator random(20240517);
    for (qsizetype size : {0, 1, 2, 3, 4, 3071, 3072, 3073, 6144, 6145, 100000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &b : bytes)
            b = static_cast<char>(random.bounded(256));
        SCOPED_TRACE(size);
        const QString text = base64::encode(bytes);
        EXPECT_EQ(text, QString::fromLatin1(bytes.toBase64()));
        EXPECT_EQ(base64::decode(text), bytes);
    }
}
