/*
 * Checks how a stored account record is turned into a code: its type, secret, algorithm, period
 * and counter choose the calculation, and the clock supplies the time. The record keeps a prepared
 * key between calls, which must follow edits made directly to its fields. The fixture puts a
 * manual clock in place so that each time step is known. The algorithm name lookup and the raising
 * of the HOTP counter are tested here too, without the clock.
 */
#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"
#include "otp/RecordCodeKey.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace pendrel;

namespace {

// The clock is set globally, so it is installed before and removed after every test. GoogleTest
// builds a new fixture object per test, which gives each one its own ManualClock.
class OtpForRecord : public testing::Test {
protected:
    void SetUp() override { setClock(_clock); }
    void TearDown() override { setClock(nullptr); }

    std::shared_ptr<ManualClock> _clock = std::make_shared<ManualClock>();
};

} // namespace

TEST_F(OtpForRecord, PicksTheKindAndKeyFromTheRecord)
{
    struct Case {
        const char *name;
        OTPCollectionFields fields;
        QString expected;
    };
    const QString text = QStringLiteral("12345678901234567890");
    const QString base32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // TOTP upper-cases this before decoding and gets the usual 20 bytes. HOTP doesn't, so the
    // lower-case letters fall outside the alphabet and the characters themselves become the key.
    const QString lowerBase32 = base32.toLower();
    // The clock stands at 59 s: time step 1 for a 30-second period.
    const Case cases[] = {
        {"TOTP upper-cases a lower-case Base32 secret",
         {.otpType = QStringLiteral("totp"), .otpLength = 8, .secretKey = lowerBase32},
         QStringLiteral("94287082")},
        {"TOTP stretches a text secret for SHA256",
         {.otpType = QStringLiteral("totp"),
          .otpLength = 8,
          .secretKey = text,
          .algorithm = QStringLiteral("SHA256")},
         QStringLiteral("46119246")},
        {"lower-case algorithm name counts as SHA1",
         {.otpType = QStringLiteral("totp"),
          .otpLength = 8,
          .secretKey = text,
          .algorithm = QStringLiteral("sha256")},
         QStringLiteral("94287082")},
        {"TOTP with the record's period",
         {.otpType = QStringLiteral("totp"),
          .periodSeconds = 60,
          .otpLength = 8,
          .secretKey = base32},
         QStringLiteral("84755224")},
        {"HOTP uses the counter",
         {.otpType = QStringLiteral("hotp"), .currentCounter = 3, .secretKey = base32},
         QStringLiteral("969429")},
        {"HOTP takes a lower-case secret as text",
         {.otpType = QStringLiteral("hotp"), .currentCounter = 1, .secretKey = lowerBase32},
         QStringLiteral("290027")},
        {"any type but exactly totp is HOTP",
         {.otpType = QStringLiteral("TOTP"), .currentCounter = 3, .secretKey = base32},
         QStringLiteral("969429")},
    };
    // 59999 ms still counts as second 59. That is step 1 for a 30-second period but step 0 for the
    // 60-second record, whose expected code therefore matches HOTP counter 0.
    _clock->setMillis(59999);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OTPCollection record(c.fields);
        EXPECT_EQ(generateOTPBasedOnCollection(record), c.expected);
    }
}

TEST_F(OtpForRecord, TimeComesFromTheClock)
{
    const OTPCollection record(
        {.otpLength = 8, .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")});
    // The extra 999 microseconds must be cut off, not rounded up. Second 1111111109 leaves a
    // remainder of 29 in its 30-second interval, which is why one second remains below.
    _clock->setMicros(1111111109'000'999);
    EXPECT_EQ(generateOTPBasedOnCollection(record), QStringLiteral("07081804"));
    EXPECT_EQ(OTP::lastUsedTime(), 1111111109'000);
    EXPECT_EQ(OTP::remainingSeconds(record.periodSeconds), 1);
}

TEST_F(OtpForRecord, PeriodZeroIsRefusedForTotpOnly)
{
    const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    try {
        generateOTPBasedOnCollection(OTPCollection({.periodSeconds = 0, .secretKey = secret}));
        ADD_FAILURE() << "period 0 accepted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The period must be at least 1 second."));
    }
    // A counter-based record doesn't use its period, so zero is harmless here and the code for
    // counter 0 comes out.
    EXPECT_EQ(generateOTPBasedOnCollection(OTPCollection(
                  {.otpType = QStringLiteral("hotp"), .periodSeconds = 0, .secretKey = secret})),
              QStringLiteral("755224"));
}

// The changes build on one another in order, since all are applied to the same record. Reordering
// them would alter what several steps test; the HOTP steps, for example, rely on the earlier
// switch of type.
TEST_F(OtpForRecord, KeptKeyFollowsChangesToTheRecord)
{
    // Each change is written straight into the fields, as the screens do, and
    // the code must be that of a fresh record with the same fields. Secrets of
    // equal length show that the whole text is compared.
    struct Change {
        const char *name;
        std::function<void(OTPCollection &)> apply;
    };
    const Change changes[] = {
        {"first code", [](OTPCollection &) {}},
        {"same settings, next step", [](OTPCollection &) {}},
        {"secret, same length",
         [](OTPCollection &r) {
             // Differs from the starting secret in the last character only, so comparing lengths
             // or a prefix would wrongly keep the old key.
             r.secretKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJA");
         }},
        {"secret, lower case of the same",
         [](OTPCollection &r) { r.secretKey = r.secretKey.toLower(); }},
        {"algorithm", [](OTPCollection &r) { r.algorithm = QStringLiteral("SHA512"); }},
        {"type to HOTP", [](OTPCollection &r) { r.otpType = QStringLiteral("hotp"); }},
        {"HOTP: counter", [](OTPCollection &r) { ++r.currentCounter; }},
        {"HOTP: secret to text of the same length",
         [](OTPCollection &r) {
             r.secretKey = QStringLiteral("gezdgnbvgy3tqojqgezdgnbvgy3tqojq");
         }},
        {"HOTP: secret emptied", [](OTPCollection &r) { r.secretKey.clear(); }},
        {"type back to TOTP", [](OTPCollection &r) { r.otpType = QStringLiteral("totp"); }},
    };
    OTPCollection record(
        {.otpLength = 8, .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")});
    qint64 millis = 59'000;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(record);
        // The clock moves one full period before each code: 89 s is step 2, 119 s is step 3. A
        // time-based code left over from the previous round would therefore be out of date.
        _clock->setMillis(millis += 30'000);
        // The copy is built from the fields alone and starts without a kept key, so its code is a
        // fresh calculation to measure the record against.
        const QString expected = generateOTPBasedOnCollection(OTPCollection(record.fields()));
        EXPECT_EQ(generateOTPBasedOnCollection(record), expected);
        // This holds after the secret is emptied too: a zero-length key is still a kept key, not a
        // missing one.
        EXPECT_TRUE(record.codeKey().holdsKey());
    }
}

TEST_F(OtpForRecord, AssignDropsTheKeptKey)
{
    OTPCollection record({.secretKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")});
    generateOTPBasedOnCollection(record);
    ASSERT_TRUE(record.codeKey().holdsKey());
    // The same fields are assigned back, so the key is dropped by the assignment itself and not
    // because a setting differs.
    record.assign(record.fields());
    EXPECT_FALSE(record.codeKey().holdsKey());
}

TEST(Algorithm, NamesAndExactLookup)
{
    EXPECT_EQ(algorithmName(Algorithm::SHA256), QStringLiteral("SHA256"));
    EXPECT_EQ(algorithmText(Algorithm::SHA512), QStringLiteral("Algorithm.SHA512"));
    for (const Algorithm algorithm : allAlgorithms)
        EXPECT_EQ(getAlgorithmFormValue(algorithmName(algorithm)), algorithm);
    // Lookup is exact: other case, a hyphen, a leading space, empty text and the longer form from
    // algorithmText all fall back to SHA1 without an error.
    for (const char16_t *other :
         {u"sha256", u"Sha512", u"SHA-256", u" SHA256", u"", u"Algorithm.SHA256"})
        EXPECT_EQ(getAlgorithmFormValue(QString::fromUtf16(other)), Algorithm::SHA1);
}

// The largest value is still reachable, from max - 1. Going beyond it must throw, because a signed
// 64-bit addition there would overflow.
TEST(NextHotpCounter, RaisesByOneUpToTheLargestValue)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    EXPECT_EQ(nextHotpCounter(-1), 0);
    EXPECT_EQ(nextHotpCounter(0), 1);
    EXPECT_EQ(nextHotpCounter(max - 1), max);
    try {
        nextHotpCounter(max);
        ADD_FAILURE() << "counter overflowed";
    } catch (const RangeError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("This account's counter cannot go any higher."));
    }
}
