// Keys of stored records: integers before texts, texts by UTF-16 code
// units, and the text limits of the data file's key field.

#include "collections/RecordKey.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

namespace pendrel {
namespace {

TEST(RecordKey, IntegersComeFirstThenTextsInAscendingOrder)
{
    // The index is the expected rank, so comparing every pair of positions tests both operators,
    // an element with itself included. "B" (0x42) comes before "a" (0x61) because code units are
    // compared, not letters in dictionary order.
    const std::vector<RecordKey> ordered = {0,
                                            5,
                                            4294967295,
                                            RecordKey::text(QString()),
                                            RecordKey::text(QStringLiteral("B")),
                                            RecordKey::text(QStringLiteral("a")),
                                            RecordKey::text(QStringLiteral("\u00e9"))};
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " " << j;
        }
    // An integer and the text of its digits are different keys, and toString quotes the text so
    // that they can be told apart.
    EXPECT_FALSE(RecordKey::text(QStringLiteral("5")) == 5);
    EXPECT_EQ(RecordKey::text(QStringLiteral("5")).toString(), QStringLiteral("\"5\""));
}

TEST(RecordKey, TextsThatAKeyFieldCannotHoldAreRefused)
{
    // The limit is 255 bytes of UTF-8, not characters: 128 times U+00E9 is 256 bytes. An unpaired
    // surrogate has no UTF-8 form at all.
    EXPECT_NO_THROW(RecordKey::text(QString(255, QLatin1Char('k'))));
    EXPECT_THROW(RecordKey::text(QString(256, QLatin1Char('k'))), ArgumentError);
    EXPECT_THROW(RecordKey::text(QString(128, QChar(0xe9))), ArgumentError) << "256 bytes in UTF-8";
    EXPECT_THROW(RecordKey::text(QString(QChar(0xd800))), ArgumentError) << "a lone surrogate";
}

} // namespace
} // namespace pendrel
