/*
 * Checks the form of generated version 4 ids, which source their random bytes come from, and the
 * length required of a buffer. Fixed bytes make the results exact where random ones allow only a
 * pattern.
 */
#include "common/Errors.h"
#include "uuid/Uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pendrel;

TEST(Uuid, V4HasVersionAndVariantCharacters)
{
    Uuid generator;
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant.
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QString previous;
    for (int i = 0; i < 200; ++i) {
        const QString id = generator.v4();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_NE(id, previous);
        previous = id;
    }
}

TEST(Uuid, GivenBytesAndSourcesAreUsed)
{
    Uuid generator({.grng = [] { return QByteArray(16, '\xff'); }});
    EXPECT_EQ(generator.v4(), QStringLiteral("ffffffff-ffff-4fff-bfff-ffffffffffff"));
    // A source given with the call goes before the generator's own.
    EXPECT_EQ(generator.v4({.rng = [] { return QByteArray(16, '\0'); }}),
              QStringLiteral("00000000-0000-4000-8000-000000000000"));
    // Only two bytes are subject to change: 66 becomes 46 for the version, while 88 already has
    // the variant bits and stays.
    EXPECT_EQ(generator.v4({.random = QByteArray::fromHex("00112233445566778899aabbccddeeff")}),
              QStringLiteral("00112233-4455-4677-8899-aabbccddeeff"));
}

TEST(Uuid, SeededBytesRepeatAndUnseededDoNot)
{
    EXPECT_EQ(UuidUtil::mathRNG(42), UuidUtil::mathRNG(42));
    EXPECT_NE(UuidUtil::mathRNG(42), UuidUtil::mathRNG(43));
    EXPECT_EQ(UuidUtil::mathRNG(42).size(), 16);
    EXPECT_NE(UuidUtil::mathRNG(), UuidUtil::mathRNG());
}

TEST(Uuid, UnparseNeedsSixteenBytes)
{
    // Empty, one too short and one too long, so both sides of 16 are covered.
    for (int size : {0, 15, 17}) {
        try {
            Uuid::unparse(QByteArray(size, 'x'));
            ADD_FAILURE() << size << " bytes were accepted";
        } catch (const RangeError &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("The provided buffer needs to have a length of 16."));
        }
    }
    Uuid generator;
    EXPECT_THROW(generator.v4({.random = QByteArray(15, 'x')}), RangeError);
}
