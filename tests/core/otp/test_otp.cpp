/*
 * Checks one-time code generation against the RFC tables read from a data file, against codes
 * computed independently, and against itself along two routes. One route passes the secret with
 * every call; the other prepares a CodeKey once and reuses it for many counters or times. Both
 * routes record the last counter, and for time-based codes the last time, in state shared through
 * OTP. Many tests therefore generate a known code first and then check that a refused call left
 * those values alone. remainingSeconds also works from that stored time, so a time-based code has
 * to be generated before it is asked.
 */
#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "otp/CodeKey.h"
#include "otp/OTP.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <limits>
#include <vector>

using namespace pendrel;

namespace {

// The digits 0, 1, 8 and 9 are outside the Base32 alphabet, so this secret is taken as plain text
// and its 20 characters are the key bytes.
const QString rfcText = QStringLiteral("12345678901234567890");
// Decodes to the same 20 bytes as rfcText, so a differing result between the two comes from how
// text and Base32 secrets are treated, not from the key.
const QString rfcBase32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Codes stay as text because a leading zero is part of the expected result and would be lost in a
// number.
struct HotpVector {
    qint64 counter;
    QString truncated, sixDigits, eightDigits;
};

struct TotpVector {
    qint64 seconds;
    QString sha1, sha256, sha512;
};

// The RFC 4226 Appendix D and RFC 6238 Appendix B tables of otp-vectors.txt.
struct Vectors {
    std::vector<HotpVector> hotp;
    std::vector<TotpVector> totp;
};

// Both tables share one layout of four columns separated by blanks, so only the section heading
// tells which table a row belongs to. An unreadable file or a row of another width throws, which
// fails the calling test instead of leaving it with fewer vectors.
Vectors readVectors()
{
    QFile file(QStringLiteral(PENDREL_TEST_DATA_DIR "/otp-vectors.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read otp-vectors.txt");
    Vectors vectors;
    bool inTotp = false;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // This has to come before the skip of "#" lines below, because the heading that switches
        // tables is itself such a line. Rows before it go to hotp, rows after it to totp.
        if (line.startsWith(QStringLiteral("# RFC 6238")))
            inTotp = true;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(blanks);
        if (f.size() != 4)
            throw std::runtime_error("malformed line in otp-vectors.txt");
        if (inTotp)
            vectors.totp.push_back({f[0].toLongLong(), f[1], f[2], f[3]});
        else
            vectors.hotp.push_back({f[0].toLongLong(), f[1], f[2], f[3]});
    }
    return vectors;
}

const Vectors &vectors()
{
    // The file is read on the first call and the result is kept for later tests. If reading
    // throws, the static stays uninitialised and the next call tries again.
    static const Vectors loaded = readVectors();
    return loaded;
}

// Every diagnostic line written while it lives, each ending in a newline.
class DiagnosticCapture {
public:
    // The sink writes through "this" into _text, and lines of every stream end up in the same
    // string. _text is declared before _previous, so it is already constructed when the
    // initializer of _previous installs the sink.
    DiagnosticCapture()
        : _previous(setDiagnosticSink([this](DiagnosticStream, const QString &line) {
              _text += line.toStdString() + '\n';
          }))
    {
    }
    // The destructor body runs before the members are destroyed, so the earlier sink is back in
    // place while _text still exists. Nested captures must end in reverse order, which block scope
    // ensures.
    ~DiagnosticCapture() { setDiagnosticSink(std::move(_previous)); }
    // A copy would leave the sink pointing at the first object and would put the previous sink
    // back twice.
    DiagnosticCapture(const DiagnosticCapture &) = delete;
    DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;
    std::string text() const { return _text; }

private:
    std::string _text;
    DiagnosticSink _previous;
};

// Compared character for character with the emitted line, spelling included. The final newline is
// the one DiagnosticCapture adds, so a second line or a missing one also fails the comparison.
const std::string hotpWarningLine =
    "Using non-SHA1 hashing with HOTP is not part of the RFC for HOTP and may cause "
    "incompatibilities between different library implementatiions. This library attempts to "
    "match behavior with other libraries as best it can.\n";

constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

} // namespace

TEST(OTP, HotpMatchesRfc4226ForTextAndBase32Secrets)
{
    // An empty table would let the loop pass without checking anything, so the row count is
    // asserted first.
    ASSERT_EQ(vectors().hotp.size(), 10u);
    for (const HotpVector &v : vectors().hotp) {
        SCOPED_TRACE(v.counter);
        for (const QString &secret : {rfcText, rfcBase32}) {
            EXPECT_EQ(OTP::generateHOTPCodeString(secret, v.counter, Algorithm::SHA1, 6),
                      v.sixDigits);
            EXPECT_EQ(OTP::generateHOTPCodeString(secret, v.counter, Algorithm::SHA1, 8),
                      v.eightDigits);
            // 10 digits and more give the whole 31-bit value, left-padded.
            EXPECT_EQ(OTP::generateHOTPCodeString(secret, v.counter, Algorithm::SHA1, 10),
                      v.truncated.rightJustified(10, u'0'));
            EXPECT_EQ(OTP::generateHOTPCodeString(secret, v.counter, Algorithm::SHA1, 18),
                      v.truncated.rightJustified(18, u'0'));
            EXPECT_EQ(OTP::lastUsedCounter(), v.counter);
        }
    }
}

// A text secret is stretched to the digest size: the 20 bytes become 32 for SHA256 and 64 for
// SHA512, which are the seed lengths behind the RFC table. SHA1 needs 20 bytes already, so there
// the text and Base32 forms agree, while for the other two they must differ.
TEST(OTP, TotpMatchesRfc6238WhenTextSecretsAreStretched)
{
    ASSERT_EQ(vectors().totp.size(), 6u);
    for (const TotpVector &v : vectors().totp) {
        SCOPED_TRACE(v.seconds);
        const qint64 millis = v.seconds * 1000;
        EXPECT_EQ(OTP::generateTOTPCodeString(rfcText, millis, Algorithm::SHA1, 30, 8), v.sha1);
        EXPECT_EQ(OTP::generateTOTPCodeString(rfcText, millis, Algorithm::SHA256, 30, 8), v.sha256);
        EXPECT_EQ(OTP::generateTOTPCodeString(rfcText, millis, Algorithm::SHA512, 30, 8), v.sha512);
        EXPECT_EQ(OTP::lastUsedTime(), millis);
        // Second 59 with a 30-second interval gives 59 / 30 = 1, the counter that is hashed.
        EXPECT_EQ(OTP::lastUsedCounter(), v.seconds / 30);

        // The Base32 form decodes to the same 20 bytes, which are never stretched.
        EXPECT_EQ(OTP::generateTOTPCodeString(rfcBase32, millis, Algorithm::SHA1, 30, 8), v.sha1);
        EXPECT_NE(OTP::generateTOTPCodeString(rfcBase32, millis, Algorithm::SHA256, 30, 8),
                  v.sha256);
        EXPECT_NE(OTP::generateTOTPCodeString(rfcBase32, millis, Algorithm::SHA512, 30, 8),
                  v.sha512);
    }
}

TEST(OTP, LengthBelowOneMeansSixDigitsUnpadded)
{
    // Counter 30 of the RFC 4226 secret truncates to 1204026920, so its
    // 6-digit code is 026920.
    EXPECT_EQ(OTP::generateHOTPCode(rfcText, 30, Algorithm::SHA1, 0), 26920);
    EXPECT_EQ(OTP::generateHOTPCodeString(rfcText, 30, Algorithm::SHA1, 0),
              QStringLiteral("26920"));
    EXPECT_EQ(OTP::generateHOTPCodeString(rfcText, 30, Algorithm::SHA1, -3),
              QStringLiteral("26920"));
    EXPECT_EQ(OTP::generateHOTPCodeString(rfcText, 30, Algorithm::SHA1, 6),
              QStringLiteral("026920"));
    // 900000 ms are 900 s, and 900 / 30 = 30, so this hashes the same counter as the HOTP calls
    // above.
    EXPECT_EQ(OTP::generateTOTPCodeString(rfcText, 900000, Algorithm::SHA1, 30, 0),
              QStringLiteral("26920"));
}

TEST(OTP, MoreThan18DigitsIsRefusedWithoutSideEffects)
{
    // Leaves time 59000 and counter 1 behind. The refused calls use counter 5 and 1234 s (step
    // 41), so if one of them stored its values before throwing, the last two checks would notice.
    OTP::generateTOTPCode(rfcText, 59000, Algorithm::SHA1, 30, 6);
    try {
        OTP::generateHOTPCodeString(rfcText, 5, Algorithm::SHA1, 19);
        ADD_FAILURE() << "19 digits accepted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Digits must be 18 or fewer."));
    }
    EXPECT_THROW(OTP::generateTOTPCodeString(rfcText, 1234000, Algorithm::SHA1, 30, 19),
                 ArgumentError);
    EXPECT_THROW(OTP::generateHOTPCode(rfcText, 5, Algorithm::SHA1, int64Max), ArgumentError);
    EXPECT_EQ(OTP::lastUsedTime(), 59000);
    EXPECT_EQ(OTP::lastUsedCounter(), 1);
}

TEST(OTP, IntervalZeroIsRefused)
{
    OTP::generateTOTPCode(rfcText, 59000, Algorithm::SHA1, 30, 6);
    // remainingSeconds is included because it divides by the interval too, and must refuse zero
    // with the same message.
    const std::function<void()> attempts[] = {
        [] { OTP::generateTOTPCode(rfcText, 1000, Algorithm::SHA1, 0, 6); },
        [] { OTP::generateTOTPCodeString(rfcText, 1000, Algorithm::SHA1, 0, 6); },
        [] { OTP::remainingSeconds(0); },
    };
    for (const auto &generate : attempts) {
        try {
            generate();
            ADD_FAILURE() << "interval 0 accepted";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("The period must be at least 1 second."));
        }
    }
    EXPECT_EQ(OTP::lastUsedTime(), 59000);
}

// The result is the interval minus a remainder that is not negative. For 59 s and interval 30 that
// is 30 - 29 = 1. For second -1 the remainder must be 29, because the -1 that the C++ operator
// gives would lead to 31.
TEST(OTP, RemainingSecondsCountsDownTheInterval)
{
    struct Case {
        qint64 timeMillis, interval, expected;
    };
    const Case cases[] = {
        {59000, 30, 1},
        {60000, 30, 30},
        {60999, 30, 30},
        {-1000, 30, 1},          // second -1 is the last of its interval
        {59000, -30, -59},       // -30 minus the remainder 29
        {0, int64Min, int64Min}, // remainder 0: no overflow
        {59000, int64Max, int64Max - 59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeMillis << " ms, interval " << c.interval);
        // Called for its side effect: it stores the time from which remainingSeconds counts.
        OTP::generateTOTPCode(rfcText, c.timeMillis, Algorithm::SHA1, c.interval, 6);
        EXPECT_EQ(OTP::remainingSeconds(c.interval), c.expected);
    }
    // INT64_MIN minus a remainder of 59 leaves the 64-bit range.
    OTP::generateTOTPCode(rfcText, 59000, Algorithm::SHA1, int64Min, 6);
    // Generating with this interval is accepted, since 59 divided by it is simply 0. Only the
    // subtraction here overflows and has to be reported.
    EXPECT_THROW(OTP::remainingSeconds(int64Min), RangeError);
}

// Milliseconds become seconds and seconds become steps, both rounded toward zero. -59000 ms gives
// -59 / 30 = -1, where rounding down would give -2, and 89 / -30 gives -2. INT64_MIN with interval
// -1 is representable because the division by 1000 comes first.
TEST(OTP, ExtremeTimesAndIntervalsGiveTruncatedCounters)
{
    struct Case {
        qint64 timeMillis, interval, counter;
    };
    const Case cases[] = {
        {int64Min, -1, 9223372036854775},
        {int64Min, 1, -9223372036854775},
        {int64Max, 1, 9223372036854775},
        {59000, int64Min, 0},
        {-59000, 30, -1},
        {89000, -30, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeMillis << " ms, interval " << c.interval);
        OTP::generateTOTPCode(rfcBase32, c.timeMillis, Algorithm::SHA1, c.interval, 6);
        EXPECT_EQ(OTP::lastUsedCounter(), c.counter);
        // A time-based code must equal the counter-based code of the expected step, so the step is
        // checked in the hash as well as in the stored value.
        EXPECT_EQ(OTP::generateTOTPCode(rfcBase32, c.timeMillis, Algorithm::SHA1, c.interval, 6),
                  OTP::generateHOTPCode(rfcBase32, c.counter, Algorithm::SHA1, 6));
    }
}

TEST(OTP, CountersOfEvery64BitValueAreEncodedBigEndian)
{
    // Expected codes from an independent HMAC-SHA1 over the two's-complement
    // bytes: -1 is ff..ff, INT64_MIN is 80 00..00.
    struct Case {
        qint64 counter, code;
    };
    // Codes are numbers here, so 94451 stands for the six digits 094451.
    const Case cases[] = {{-1, 94451}, {int64Min, 959616}, {int64Max, 181742}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(OTP::generateHOTPCode(rfcBase32, c.counter, Algorithm::SHA1, 6), c.code);
        EXPECT_EQ(OTP::lastUsedCounter(), c.counter);
    }
}

// "ABC" is an incomplete Base32 group of three characters, which yields no byte, yet it still
// counts as Base32 and not as text.
TEST(OTP, EmptyKeyIsUsedAsSuchAfterOtherKeys)
{
    // Both secrets decode to zero bytes. Expected: HMAC with an empty key,
    // computed independently. Generating with another key first checks that
    // the previous key is not reused.
    for (const QString &secret : {QString(), QStringLiteral("ABC")}) {
        SCOPED_TRACE(secret.toStdString());
        OTP::generateHOTPCode(rfcBase32, 0, Algorithm::SHA1, 6);
        EXPECT_EQ(OTP::generateHOTPCode(secret, 0, Algorithm::SHA1, 8), 35328482);
        OTP::generateHOTPCode(rfcText, 0, Algorithm::SHA256, 6);
        EXPECT_EQ(OTP::generateHOTPCode(secret, 0, Algorithm::SHA256, 6), 356306);
    }
}

// The warning needs all three conditions: a counter-based code, a secret that is not Base32, and
// an algorithm other than SHA1. An empty secret counts as Base32 and stays silent.
TEST(OTP, HotpWarningOnlyForTextSecretsWithoutSha1)
{
    struct Case {
        const char *name;
        std::function<void()> generate;
        bool warns;
    };
    const Case cases[] = {
        {"HOTP text SHA256", [] { OTP::generateHOTPCode(rfcText, 1, Algorithm::SHA256, 6); }, true},
        {"HOTP text SHA512", [] { OTP::generateHOTPCode(rfcText, 1, Algorithm::SHA512, 6); }, true},
        {"HOTP text SHA1", [] { OTP::generateHOTPCode(rfcText, 1, Algorithm::SHA1, 6); }, false},
        {"HOTP Base32 SHA256", [] { OTP::generateHOTPCode(rfcBase32, 1, Algorithm::SHA256, 6); },
         false},
        {"HOTP empty SHA512", [] { OTP::generateHOTPCode(QString(), 1, Algorithm::SHA512, 6); },
         false},
        {"TOTP text SHA256",
         [] { OTP::generateTOTPCode(rfcText, 59000, Algorithm::SHA256, 30, 6); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiagnosticCapture capture;
        c.generate();
        // The whole output is the fixed line, so no secret can be in it.
        EXPECT_EQ(capture.text(), c.warns ? hotpWarningLine : std::string());
    }
}

TEST(CodeKey, OneKeyGivesTheVectorCodesForEveryCounterInARow)
{
    // Each key serves all counters in turn, so every code after the first
    // comes from a context restarted without a key.
    for (const QString &secret : {rfcText, rfcBase32}) {
        SCOPED_TRACE(secret.toStdString());
        // The last argument tells whether the key is for time-based codes. It is fixed at
        // construction, and so is the stretching that depends on it.
        CodeKey key(secret, Algorithm::SHA1, false);
        for (const HotpVector &v : vectors().hotp) {
            SCOPED_TRACE(v.counter);
            EXPECT_EQ(OTP::generateHOTPCodeString(key, v.counter, 8), v.eightDigits);
            EXPECT_EQ(OTP::generateHOTPCodeString(key, v.counter, 10),
                      v.truncated.rightJustified(10, u'0'));
            EXPECT_EQ(OTP::lastUsedCounter(), v.counter);
        }
    }
    struct Column {
        Algorithm algorithm;
        // A pointer to member picks the table column that belongs to the algorithm, so one loop
        // covers all three.
        QString TotpVector::*code;
    };
    for (const Column column : {Column{Algorithm::SHA1, &TotpVector::sha1},
                                Column{Algorithm::SHA256, &TotpVector::sha256},
                                Column{Algorithm::SHA512, &TotpVector::sha512}}) {
        SCOPED_TRACE(algorithmName(column.algorithm).toStdString());
        // The text secret is stretched to the digest size as in the one-shot path.
        CodeKey key(rfcText, column.algorithm, true);
        for (const TotpVector &v : vectors().totp) {
            SCOPED_TRACE(v.seconds);
            EXPECT_EQ(OTP::generateTOTPCodeString(key, v.seconds * 1000, 30, 8), v.*column.code);
            EXPECT_EQ(OTP::lastUsedTime(), v.seconds * 1000);
            EXPECT_EQ(OTP::lastUsedCounter(), v.seconds / 30);
        }
    }
}

// Compares a reused key with a fresh computation for secrets the RFC tables don't cover: empty,
// undecodable to any byte, and short or long text. The long one has 68 bytes, more than the
// 64-byte SHA512 digest, so stretching has nothing to add.
TEST(CodeKey, AgreesWithTheOneShotPathForOtherSecretsAndCounters)
{
    struct Case {
        QString secret;
        Algorithm algorithm;
        bool timeBased;
    };
    // Empty secrets (both decode to no bytes) are keyed with a zero-length key.
    const Case cases[] = {
        {QString(), Algorithm::SHA1, false},
        {QStringLiteral("ABC"), Algorithm::SHA256, false},
        {QString(), Algorithm::SHA512, true},
        {QStringLiteral("a text secret longer than sixty-four bytes, which is never stretched"),
         Algorithm::SHA512, true},
        {QStringLiteral("JBSWY3DPEHPK3PXP"), Algorithm::SHA256, true},
        {QStringLiteral("short"), Algorithm::SHA256, false},
    };
    // Read as milliseconds, 0, 1, 2, 59 and -1 all fall into step 0, and 1'000'000 gives 1000 / 30
    // = 33. The two extremes cover large steps of either sign.
    const qint64 counters[] = {0, 1, 2, 59, 1'000'000, -1, int64Min, int64Max};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.secret.toStdString() << " " << algorithmName(c.algorithm).toStdString()
                     << (c.timeBased ? " TOTP" : " HOTP"));
        CodeKey key(c.secret, c.algorithm, c.timeBased);
        for (const qint64 counter : counters) {
            SCOPED_TRACE(counter);
            // Time-based keys take the same values as times in milliseconds.
            if (c.timeBased)
                EXPECT_EQ(OTP::generateTOTPCode(key, counter, 30, 8),
                          OTP::generateTOTPCode(c.secret, counter, c.algorithm, 30, 8));
            else
                EXPECT_EQ(OTP::generateHOTPCode(key, counter, 8),
                          OTP::generateHOTPCode(c.secret, counter, c.algorithm, 8));
        }
    }
    // The empty key's independently computed codes, as in the one-shot test.
    CodeKey empty(QString(), Algorithm::SHA1, false);
    EXPECT_EQ(OTP::generateHOTPCode(empty, 0, 8), 35328482);
}

TEST(CodeKey, KeepsTheOneShotRulesAndRefusesTheOtherKind)
{
    CodeKey hotpText(rfcText, Algorithm::SHA256, false);
    CodeKey hotpBase32(rfcBase32, Algorithm::SHA256, false);
    CodeKey totp(rfcText, Algorithm::SHA256, true);
    // Two rounds with a new capture each show that the warning isn't limited to the first use of a
    // key.
    for (int round = 0; round < 2; ++round) {
        DiagnosticCapture capture;
        OTP::generateHOTPCode(hotpText, 1, 6);
        EXPECT_EQ(capture.text(), hotpWarningLine) << "the warning comes with every code";
    }
    {
        DiagnosticCapture capture;
        OTP::generateHOTPCode(hotpBase32, 1, 6);
        OTP::generateTOTPCode(totp, 59000, 30, 6);
        EXPECT_EQ(capture.text(), std::string());
    }

    // Sets the reference state of time 59000 and counter 1. The five-digit time 90000 below would
    // be step 3, and the counters are 5, so any value stored by a refused call would show.
    OTP::generateTOTPCode(totp, 59000, 30, 6);
    // A key can't serve the other kind, because its bytes may have been stretched for time-based
    // use, which would give a wrong counter-based code.
    EXPECT_THROW(OTP::generateHOTPCode(totp, 5, 6), ArgumentError);
    EXPECT_THROW(OTP::generateTOTPCode(hotpText, 90000, 30, 6), ArgumentError);
    EXPECT_THROW(OTP::generateTOTPCode(totp, 90000, 0, 6), ArgumentError);
    EXPECT_THROW(OTP::generateHOTPCodeString(hotpBase32, 5, 19), ArgumentError);
    EXPECT_EQ(OTP::lastUsedTime(), 59000);
    EXPECT_EQ(OTP::lastUsedCounter(), 1);
}
