#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "otp/OTP.h"

#include <gtest/gtest.h>

using namespace pendrel;

namespace {

// One link and the account it must be read as.
struct GoodLink {
    const char *link;
    // Fields a row leaves out keep the defaults of OTPCollectionFields, so each row also checks
    // what a link gets when it does not mention them. Designated initializers must follow the
    // order in which the struct declares its fields.
    OTPCollectionFields expected;
};

// The carol row shows that scheme and type are read in either case and that sha512 comes back as
// SHA512. In the ACME row the secret, once percent-decoded, is "jbsw y3dp-ehpk3pxp==": the space,
// dash and padding are dropped and the letters upper-cased. The counter in the last row is 2^53,
// the largest one accepted.
const GoodLink goodLinks[] = {
    {"otpauth://totp/Example:alice@google.com?secret=JBFHX9CSUMMI2IFV&issuer=Example",
     {.accountName = QStringLiteral("alice@google.com"),
      .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
      .issuerName = QStringLiteral("Example")}},
    {"otpauth://hotp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&counter=42",
     {.otpType = QStringLiteral("hotp"),
      .accountName = QStringLiteral("bob"),
      .currentCounter = 42,
      .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQ"),
      .issuerName = QStringLiteral("Bank")}},
    {"OTPAUTH://TOTP/carol?secret=GEZDGNBVGY3TQOJQ&algorithm=sha512&digits=8&period=60",
     {.accountName = QStringLiteral("carol"),
      .periodSeconds = 60,
      .otpLength = 8,
      .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQ"),
      .algorithm = QStringLiteral("SHA512")}},
    // Encoded colon and spaces; the account's leading spaces are layout.
    {"otpauth://totp/ACME%20Co%3A%20%20john.doe%40email.com?secret=jbsw%20y3dp-ehpk3pxp%3D%3D",
     {.accountName = QStringLiteral("john.doe@email.com"),
      .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
      .issuerName = QStringLiteral("ACME Co")}},
    // The issuer parameter wins over the label's; unknown parameters are ignored.
    {"otpauth://totp/Old:dave?issuer=New&secret=JBFHX9CSUMMI2IFV&image=x.png&algorithm=SHA256",
     {.accountName = QStringLiteral("dave"),
      .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
      .algorithm = QStringLiteral("SHA256"),
      .issuerName = QStringLiteral("New")}},
    // Non-ASCII names; no issuer at all stays the form's empty issuer.
    {"otpauth://totp/J%C3%BCrgen?secret=JBFHX9CSUMMI2IFV",
     {.accountName = QStringLiteral("Jürgen"), .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV")}},
    {"otpauth://hotp/eve?secret=JBFHX9CSUMMI2IFV&counter=9007199254740992",
     {.otpType = QStringLiteral("hotp"),
      .accountName = QStringLiteral("eve"),
      .currentCounter = 9007199254740992,
      .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV")}},
};

// One link and the refusal it must meet.
struct BadLink {
    const char *link;
    // The whole text of the error, compared exactly.
    const char *message;
};

// Several rows sit just past a limit: counter 9007199254740993 is 2^53 + 1, and period 0 is one
// below the lowest. A period of twenty nines does not fit in 64 bits and must be refused, not
// wrapped round. "+6" is refused although many number parsers would read it as 6. A secret of one
// letter holds 5 bits, too few for a byte, and %FF decodes to a byte that UTF-8 never uses.
const BadLink badLinks[] = {
    {"https://example.com/?secret=JBFHX9CSUMMI2IFV", "This is not an otpauth:// link."},
    {"otpauth://totp/alice", "The link has no secret."},
    {"otpauth://totp/alice?secret=", "The link has no secret."},
    {"otpauth://totp/alice?secret=JBSWY3DP1", "The link's secret is not valid Base32."},
    {"otpauth://totp/alice?secret=A", "The link's secret is not valid Base32."},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=7", "Digits is invalid"},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=", "Digits is invalid"},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=+6", "Digits is invalid"},
    {"otpauth://motp/alice?secret=JBFHX9CSUMMI2IFV",
     "The link's type must be totp or hotp, not \"motp\"."},
    {"otpauth://hotp/alice?secret=JBFHX9CSUMMI2IFV", "The HOTP link has no counter."},
    {"otpauth://hotp/alice?secret=JBFHX9CSUMMI2IFV&counter=9007199254740993",
     "The link's counter must be a whole number from 0 to 9007199254740992."},
    {"otpauth://hotp/alice?secret=JBFHX9CSUMMI2IFV&counter=-1",
     "The link's counter must be a whole number from 0 to 9007199254740992."},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&period=0",
     "The link's period must be a whole number of seconds from 1 to 86400."},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&period=99999999999999999999",
     "The link's period must be a whole number of seconds from 1 to 86400."},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&algorithm=MD5",
     "The link's algorithm must be SHA1, SHA256 or SHA512, not \"MD5\"."},
    {"otpauth://totp/Issuer:?secret=JBFHX9CSUMMI2IFV", "The link has no account name."},
    {"otpauth://totp", "The link has no account name."},
    {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&secret=GEZDGNBV",
     "The link gives its secret twice."},
    {"otpauth://totp/%FF?secret=JBFHX9CSUMMI2IFV", "The link's label is not valid UTF-8 text."},
};

} // namespace

TEST(KeyUri, ReadsGoodLinks)
{
    for (const GoodLink &c : goodLinks) {
        // Puts the link into any failure message below, since the loop gives no other hint of
        // which row failed.
        SCOPED_TRACE(c.link);
        const OTPCollectionFields read = parseKeyUri(QString::fromUtf8(c.link));
        // The fields are compared one by one, so that a failure names the field that differs.
        EXPECT_EQ(read.otpType, c.expected.otpType);
        EXPECT_EQ(read.accountName, c.expected.accountName);
        EXPECT_EQ(read.issuerName, c.expected.issuerName);
        EXPECT_EQ(read.secretKey, c.expected.secretKey);
        EXPECT_EQ(read.algorithm, c.expected.algorithm);
        EXPECT_EQ(read.otpLength, c.expected.otpLength);
        EXPECT_EQ(read.periodSeconds, c.expected.periodSeconds);
        EXPECT_EQ(read.currentCounter, c.expected.currentCounter);
        // A link carries neither a current code nor a creation time, so both must be left unset
        // for the caller.
        EXPECT_TRUE(read.otpValue.isEmpty());
        EXPECT_FALSE(read.createdAt.has_value());
    }
}

TEST(KeyUri, RefusesBadLinksSayingWhy)
{
    for (const BadLink &c : badLinks) {
        SCOPED_TRACE(c.link);
        try {
            parseKeyUri(QString::fromUtf8(c.link));
            // Reached when no exception came; without it a bad link that is accepted would pass
            // the test silently.
            ADD_FAILURE() << "accepted";
        } catch (const ImportError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(KeyUri, RefusesTextsOverTheirLimits)
{
    // An account name of 1025 letters, one more than 1024. The rest of the link is good, so the
    // length is the reason for the refusal.
    const QString link = QStringLiteral("otpauth://totp/%1?secret=JBFHX9CSUMMI2IFV")
                             .arg(QString(1025, QLatin1Char('a')));
    EXPECT_THROW(parseKeyUri(link), ImportError);
}

// The first account's name holds a space and a colon. The colon also parts issuer from account in
// a label, so the name must come back whole and not split at it.
TEST(KeyUri, WrittenLinksGiveTheSameCodes)
{
    // A link read back gives the account's own codes, whatever form its
    // secret was stored in: Base32, lower case, or text that is no Base32.
    const OTPCollectionFields accounts[] = {
        {.accountName = QStringLiteral("a b:c"),
         .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
         .issuerName = QStringLiteral("Ex ample")},
        {.accountName = QStringLiteral("lower"),
         .periodSeconds = 45,
         .otpLength = 8,
         .secretKey = QStringLiteral("jbakq3syrdoz7pza"),
         .algorithm = QStringLiteral("SHA256"),
         .issuerName = QStringLiteral("manual")},
        {.accountName = QStringLiteral("text"),
         .secretKey = QStringLiteral("not base32 at all"),
         .algorithm = QStringLiteral("SHA512")},
        {.otpType = QStringLiteral("hotp"),
         .accountName = QStringLiteral("counter"),
         .currentCounter = 7,
         .secretKey = QStringLiteral("lower case text"),
         .issuerName = QStringLiteral("Bank")},
    };
    // A fixed time, so that each run compares the same codes.
    const qint64 now = 1'700'000'000'000;
    for (const OTPCollectionFields &account : accounts) {
        SCOPED_TRACE(account.accountName.toStdString());
        const QString link = keyUriFor(account);
        const OTPCollectionFields read = parseKeyUri(link);
        EXPECT_EQ(read.accountName, account.accountName);
        // The issuer "manual" is not written to the link and comes back as an empty issuer. An
        // issuer that is already empty stays empty.
        const bool hasIssuer = account.issuerName != u"manual";
        EXPECT_EQ(read.issuerName, hasIssuer ? account.issuerName : QString());
        EXPECT_EQ(read.otpType, account.otpType);
        const Algorithm algorithm = getAlgorithmFormValue(account.algorithm);
        if (account.otpType == u"totp") {
            // The stored secret is upper-cased on the expected side, as TOTP codes are compared
            // with those of the upper-cased text. For the third account that means the codes of
            // "NOT BASE32 AT ALL", which the link's secret has to reproduce.
            EXPECT_EQ(OTP::generateTOTPCodeString(read.secretKey, now, algorithm,
                                                  read.periodSeconds, read.otpLength),
                      OTP::generateTOTPCodeString(account.secretKey.toUpper(), now, algorithm,
                                                  account.periodSeconds, account.otpLength));
        } else {
            EXPECT_EQ(read.currentCounter, account.currentCounter);
            // Unlike the TOTP branch, the stored secret is used as it stands, so "lower case text"
            // keeps its lower case. The 7 is the counter of the one HOTP account in the list; the
            // codes of an added one would be compared at 7 too.
            EXPECT_EQ(OTP::generateHOTPCodeString(read.secretKey, 7, algorithm, 6),
                      OTP::generateHOTPCodeString(account.secretKey, 7, algorithm, 6));
        }
    }
}

TEST(KeyUri, AnAccountWithoutAKeyHasNoLink)
{
    // Without a secret there is nothing to make codes from, so an error is raised instead of a
    // link with an empty secret.
    EXPECT_THROW(keyUriFor({.accountName = QStringLiteral("empty")}), ImportError);
}
