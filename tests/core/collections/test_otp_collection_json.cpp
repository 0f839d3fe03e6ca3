/*
 * Checks the JSON form of a single record: toJson writes it with a fixed key order, and fromJson
 * builds a new, unstored record from a parsed object. The fixture pins the clock, because fromJson
 * falls back to the current time when an object carries no usable one. Reading is lenient where a
 * value can be converted, while a value of an unusable kind gives FormatError and a number or text
 * beyond its limit gives RangeError. Two tables of texts cover the accepted and the refused
 * values, and a third the length limits.
 */
#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

using namespace pendrel;
using nlohmann::json;

namespace {

// 2023-11-14T22:13:20.123456Z
constexpr qint64 someMicros = 1'700'000'000'123'456;
// Differs from someMicros, so a time taken from the clock can't be mistaken for one read from the
// object.
constexpr qint64 nowMicros = 1'800'000'000'000'000;

// The clock is set for the whole process, so TearDown withdraws the manual one and the fixed time
// does not leak into later tests.
class OTPCollectionJson : public ::testing::Test {
protected:
    void SetUp() override { setClock(std::make_shared<ManualClock>(nowMicros)); }
    void TearDown() override { setClock(nullptr); }
};

// Apart from the type, the fields differ from the defaults of create(), so a value lost on the way
// cannot pass for a kept one.
OTPCollectionPtr totpRecord()
{
    return OTPCollection::create({
        .otpType = QStringLiteral("totp"),
        .accountName = QStringLiteral("alice@example.com"),
        .otpValue = QStringLiteral("123456"),
        .periodSeconds = 60,
        .currentCounter = 5,
        .otpLength = 8,
        .secretKey = QStringLiteral("jbakq3syrdoz7pza"),
        .algorithm = QStringLiteral("SHA256"),
        .issuerName = QStringLiteral("Zürich Bank"),
        .isActive = false,
        .createdAt = DateTime{someMicros, false},
    });
}

// ordered_json lists keys in the order they were inserted; the plain json type would sort them and
// hide the order.
std::vector<std::string> keysOf(const nlohmann::ordered_json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST_F(OTPCollectionJson, KeysComeInFixedOrderWithConditionalOnes)
{
    using Keys = std::vector<std::string>;
    // The type decides the conditional keys at each call: period belongs to totp, counter to hotp,
    // and steam gets neither.
    auto record = totpRecord();
    EXPECT_EQ(keysOf(record->toJson()),
              (Keys{"secret", "issuer", "period", "digits", "type", "label", "algorithm",
                    "generationTime", "identifier"}));
    record->otpType = QStringLiteral("hotp");
    EXPECT_EQ(keysOf(record->toJson()),
              (Keys{"secret", "issuer", "digits", "counter", "type", "label", "algorithm",
                    "generationTime", "identifier"}));
    record->otpType = QStringLiteral("steam");
    EXPECT_EQ(keysOf(record->toJson()), (Keys{"secret", "issuer", "digits", "type", "label",
                                              "algorithm", "generationTime", "identifier"}));
}

TEST_F(OTPCollectionJson, ValuesAreMappedAndIdentifierIsFresh)
{
    auto record = totpRecord();
    auto first = record->toJson();
    EXPECT_EQ(first["secret"], "jbakq3syrdoz7pza");
    EXPECT_EQ(first["issuer"], "Zürich Bank");
    EXPECT_EQ(first["period"], 60);
    EXPECT_EQ(first["digits"], 8);
    EXPECT_EQ(first["algorithm"], "sha256");
    EXPECT_EQ(first["generationTime"], 1'700'000'000'123);
    const std::string id = first["identifier"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());

    auto second = record->toJson();
    // Each call makes a new identifier, so two results for the same record match only once it is
    // erased.
    EXPECT_NE(first["identifier"], second["identifier"]);
    first.erase("identifier");
    second.erase("identifier");
    EXPECT_EQ(first, second);

    record->createdAt.reset();
    EXPECT_TRUE(record->toJson()["generationTime"].is_null());
}

TEST_F(OTPCollectionJson, RoundTripKeepsTheAccount)
{
    auto original = totpRecord();
    // Parsing the dumped text gives the plain json type, which sorts its keys, so fromJson cannot
    // lean on the order toJson wrote.
    auto copy = OTPCollection::fromJson(json::parse(original->toJson().dump()));
    EXPECT_EQ(copy->otpType, original->otpType);
    EXPECT_EQ(copy->accountName, original->accountName);
    EXPECT_EQ(copy->secretKey, original->secretKey);
    EXPECT_EQ(copy->issuerName, original->issuerName);
    EXPECT_EQ(copy->periodSeconds, 60);
    EXPECT_EQ(copy->otpLength, 8);
    EXPECT_EQ(copy->algorithm, QStringLiteral("SHA256"));
    // Not part of the form: the code, the flag and the counter of a TOTP account.
    EXPECT_EQ(copy->otpValue, QStringLiteral("0"));
    EXPECT_TRUE(copy->isActive);
    EXPECT_EQ(copy->currentCounter, 0);
    // Milliseconds survive, microseconds do not.
    EXPECT_EQ(copy->createdAt, (DateTime{1'700'000'000'123'000, false}));
    EXPECT_FALSE(copy->isStored());

    original->otpType = QStringLiteral("hotp");
    auto hotp = OTPCollection::fromJson(json::parse(original->toJson().dump()));
    EXPECT_EQ(hotp->currentCounter, 5);
    // The hotp form has no period key, and a missing period reads as 0, not as the 30 of a new
    // record.
    EXPECT_EQ(hotp->periodSeconds, 0);

    original->createdAt.reset();
    auto undated = OTPCollection::fromJson(json::parse(original->toJson().dump()));
    EXPECT_EQ(undated->createdAt, (DateTime{nowMicros, false}));
}

TEST_F(OTPCollectionJson, FromJsonReadsLooseValues)
{
    struct Case {
        const char *name;
        const char *text;
        std::function<void(const OTPCollection &)> check;
    };
    const Case cases[] = {
        {"missing texts read as null", R"({"digits": 6})",
         [](const OTPCollection &r) {
             // A missing text turns into the four letters null rather than an empty string, and
             // the algorithm is upper-cased after that, giving NULL. digits is the one key that
             // has to be there, so it appears in every row.
             EXPECT_EQ(r.issuerName, QStringLiteral("null"));
             EXPECT_EQ(r.secretKey, QStringLiteral("null"));
             EXPECT_EQ(r.otpType, QStringLiteral("null"));
             EXPECT_EQ(r.accountName, QStringLiteral("null"));
             EXPECT_EQ(r.algorithm, QStringLiteral("NULL"));
             EXPECT_EQ(r.periodSeconds, 0);
             EXPECT_EQ(r.currentCounter, 0);
             EXPECT_EQ(r.otpValue, QStringLiteral("0"));
         }},
        {"integers as text", R"({"digits": 6, "secret": 1234, "issuer": null, "label": 7})",
         [](const OTPCollection &r) {
             EXPECT_EQ(r.secretKey, QStringLiteral("1234"));
             EXPECT_EQ(r.issuerName, QStringLiteral("null"));
             EXPECT_EQ(r.accountName, QStringLiteral("7"));
         }},
        {"fractions truncate toward zero",
         R"({"digits": 6.9, "period": -30.7, "counter": 2e1, "otp_value": 12.5})",
         [](const OTPCollection &r) {
             // Cutting toward zero turns -30.7 into -30, where rounding down would give -31. 2e1
             // is held as a floating-point number and still reads as 20.
             EXPECT_EQ(r.otpLength, 6);
             EXPECT_EQ(r.periodSeconds, -30);
             EXPECT_EQ(r.currentCounter, 20);
             EXPECT_EQ(r.otpValue, QStringLiteral("12"));
         }},
        {"otp_value text is kept", R"({"digits": 6, "otp_value": "007"})",
         [](const OTPCollection &r) { EXPECT_EQ(r.otpValue, QStringLiteral("007")); }},
        {"algorithm upper-cased", R"({"digits": 6, "algorithm": "sha512"})",
         [](const OTPCollection &r) { EXPECT_EQ(r.algorithm, QStringLiteral("SHA512")); }},
        {"integer generationTime is that instant", R"({"digits": 6, "generationTime": -1500})",
         [](const OTPCollection &r) {
             // The value is in milliseconds and may be negative: -1500 times 1000 is -1500000
             // microseconds, 1.5 seconds before 1970.
             EXPECT_EQ(r.createdAt, (DateTime{-1'500'000, false}));
         }},
        {"fractional generationTime is now", R"({"digits": 6, "generationTime": 1700000000123.0})",
         [](const OTPCollection &r) {
             // The trailing .0 makes the parser hold a floating-point number, and only an integer
             // counts as a stored time, so the clock is used although the value is whole.
             EXPECT_EQ(r.createdAt, (DateTime{nowMicros, false}));
         }},
        {"null generationTime is now", R"({"digits": 6, "generationTime": null})",
         [](const OTPCollection &r) {
             EXPECT_EQ(r.createdAt, (DateTime{nowMicros, false}));
         }},
        {"largest 64-bit values",
         R"({"digits": 9223372036854775807, "counter": -9223372036854775808})",
         [](const OTPCollection &r) {
             // A double has 53 bits of precision and would turn the maximum into
             // 9223372036854775808, one too many, so integers must not pass through one.
             EXPECT_EQ(r.otpLength, std::numeric_limits<qint64>::max());
             EXPECT_EQ(r.currentCounter, std::numeric_limits<qint64>::min());
         }},
        {"other keys and odd values ignored",
         R"({"digits": 6, "x": [1], "type": true, "issuer": 1.5})",
         [](const OTPCollection &r) {
             EXPECT_EQ(r.otpType, QStringLiteral("true"));
             EXPECT_FALSE(r.issuerName.isEmpty());
             EXPECT_TRUE(r.isActive);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(*OTPCollection::fromJson(json::parse(c.text)));
    }
}

TEST_F(OTPCollectionJson, FromJsonRefusesValuesItCannotTake)
{
    // True marks a value of the right kind that is too large. The generationTime
    // 9223372036854775807 does fit in 64 bits as milliseconds, but times 1000 for microseconds it
    // no longer does.
    const std::pair<const char *, bool /*range error*/> cases[] = {
        {R"({})", false},
        {R"({"digits": null})", false},
        {R"({"digits": "6"})", false},
        {R"({"digits": 6, "period": "30"})", false},
        {R"({"digits": 6, "counter": [0]})", false},
        {R"({"digits": 6, "generationTime": "today"})", false},
        {R"({"digits": 6, "otp_value": {}})", false},
        {R"({"digits": 6, "otp_value": true})", false},
        {R"({"digits": 1e300})", true},
        {R"({"digits": 6, "period": 99999999999999999999})", true},
        {R"({"digits": 6, "counter": 9223372036854775808})", true},
        {R"({"digits": 6, "counter": -9.3e18})", true},
        {R"({"digits": 6, "otp_value": 1e19})", true},
        {R"({"digits": 6, "generationTime": 9223372036854775807})", true},
        {R"({"digits": 6, "generationTime": 18446744073709551615})", true},
    };
    for (const auto &[text, isRange] : cases) {
        SCOPED_TRACE(text);
        const auto object = json::parse(text);
        if (isRange)
            EXPECT_THROW(OTPCollection::fromJson(object), RangeError);
        else
            EXPECT_THROW(OTPCollection::fromJson(object), FormatError);
    }
    EXPECT_THROW(OTPCollection::fromJson(json::array()), FormatError);
}

TEST_F(OTPCollectionJson, FromJsonRefusesTextsLongerThanTheirLimitsNamingTheField)
{
    const struct {
        const char *key;
        qsizetype limit;
        QString message;
    } cases[] = {
        {"label", 1024, QStringLiteral("Account name is longer than 1024 characters.")},
        {"issuer", 1024, QStringLiteral("Issuer is longer than 1024 characters.")},
        {"secret", 4096, QStringLiteral("Secret key is longer than 4096 characters.")},
        {"type", 16, QStringLiteral("Type is longer than 16 characters.")},
        {"algorithm", 16, QStringLiteral("Algorithm is longer than 16 characters.")},
        {"otp_value", 32, QStringLiteral("Code is longer than 32 characters.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // digits is set so that the text limit is the only reason left for a refusal.
        json object = {{"digits", 6}};
        // A character outside the BMP counts as two, as QString counts it.
        object[c.key] = std::string(std::size_t(c.limit - 2), 'x') + "\xF0\x9F\x94\x91";
        EXPECT_NO_THROW(OTPCollection::fromJson(object));
        // For a limit of 16, 14 letters plus the two units of the last character make exactly 16
        // and pass; 15 letters make 17 and are refused.
        object[c.key] = std::string(std::size_t(c.limit - 1), 'x') + "\xF0\x9F\x94\x91";
        // A plain EXPECT_THROW would not give access to the message, which has to name the field;
        // an unrelated exception type leaves the block and fails the test.
        try {
            OTPCollection::fromJson(object);
            ADD_FAILURE() << "a text over its limit was taken";
        } catch (const RangeError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}
