/*
 * Covers the two steps of an import: markAlreadyAdded flags the accounts found whose secret is
 * known, and importAccounts stores the ones chosen with their first code. The first step compares
 * secrets by key and not by spelling; the second adds what it is given, even two accounts with one
 * secret. A manual clock makes the codes predictable. The failing cases check that the store's
 * bytes do not change at all.
 */
#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "import/AccountImport.h"
#include "import/ImportError.h"
#include "time/Clock.h"

#include <QSet>

namespace pendrel::test {
namespace {

// "12345678901234567890", the key of RFC 4226 and RFC 6238 (SHA1).
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
const QString storedSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

OTPCollectionFields found(const QString &name, const QString &secret)
{
    // Fields not named here keep their defaults, so tests set just the ones they are about.
    return {.accountName = name, .secretKey = secret, .issuerName = QStringLiteral("Example")};
}

class AccountImport : public StoreFixture {
protected:
    AccountImport() { openBox().add(makeAccount(QStringLiteral("stored"), storedSecret)); }

    // The fixture's constructor runs before SetUp, so the stored account is added before the
    // manual clock is in place.
    void SetUp() override { setClock(_clock); }
    // The clock is global; leaving it set would carry the fixed time into later tests.
    void TearDown() override { setClock(nullptr); }

    QStringList storedNames()
    {
        QStringList names;
        for (const OTPCollectionPtr &record : openBox().values())
            names.append(record->accountName);
        return names;
    }

    // Runs the import, which must fail with `message` (its start) and leave the store as it was.
    void expectNothingImported(const std::vector<OTPCollectionFields> &chosen,
                               const QString &message)
    {
        const QByteArray before = readData();
        try {
            importAccounts(chosen, openBox(), when);
            ADD_FAILURE() << "the import succeeded";
        } catch (const ImportError &error) {
            EXPECT_TRUE(error.message().startsWith(message)) << error.message().toStdString();
        }
        // Expects the fixture's account alone, so a test must not add others before calling this.
        EXPECT_EQ(storedNames(), QStringList{QStringLiteral("stored")});
        EXPECT_EQ(readData(), before);
    }

    // The creation time handed to the import, kept far from the clock's time so that a mix-up of
    // the two would show.
    const DateTime when = DateTime::localFromMillis(1'700'000'000'000);
    // 59 seconds, counted in microseconds.
    std::shared_ptr<ManualClock> _clock = std::make_shared<ManualClock>(59'000'000);
};

TEST_F(AccountImport, MarksSecretsStoredOrEarlierInTheListWhateverTheirSpelling)
{
    // The second entry becomes JBSWY3DPEHPK3PXP once its hyphen, spaces and padding are dropped
    // and its letters are raised, which is the stored secret. The third repeats the first in lower
    // case.
    const std::vector<ImportCandidate> candidates = markAlreadyAdded(
        {
            found(QStringLiteral("new"), rfcSecret),
            found(QStringLiteral("stored, typed by hand"), QStringLiteral("jbsw-y3dp ehpk 3pxp==")),
            found(QStringLiteral("new again"), rfcSecret.toLower()),
            found(QStringLiteral("other"), QStringLiteral("MFRGGZDFMZTWQ2LK")),
        },
        openBox());

    ASSERT_EQ(candidates.size(), 4u);
    // The first of two equal secrets in the list stays new; the repeat is the one marked.
    EXPECT_FALSE(candidates[0].alreadyAdded);
    EXPECT_TRUE(candidates[1].alreadyAdded);
    EXPECT_TRUE(candidates[2].alreadyAdded);
    EXPECT_FALSE(candidates[3].alreadyAdded);
    // The fields are handed back as they came.
    EXPECT_EQ(candidates[1].fields.secretKey, QStringLiteral("jbsw-y3dp ehpk 3pxp=="));
    EXPECT_EQ(candidates[2].fields.accountName, QStringLiteral("new again"));
}

TEST_F(AccountImport, AStoredSecretWithSpacesMatchesTheSameKeyFound)
{
    // Here the loose spelling is on the stored side, so both sides must be normalized before they
    // are compared.
    openBox().add(makeAccount(QStringLiteral("spaced"), QStringLiteral("mfrg gzdf mztw q2lk")));
    const std::vector<ImportCandidate> candidates = markAlreadyAdded(
        {found(QStringLiteral("x"), QStringLiteral("MFRGGZDFMZTWQ2LK"))}, openBox());
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_TRUE(candidates[0].alreadyAdded);
}

TEST_F(AccountImport, AddsAllWithTheirFirstCodeInOneWrite)
{
    OTPCollectionFields totp = found(QStringLiteral("time"), rfcSecret);
    // Eight digits, to match the length of the published test value. The inactive flag is there to
    // show that the import turns it on.
    totp.otpLength = 8;
    totp.isActive = false;
    OTPCollectionFields hotp = found(QStringLiteral("counter"), rfcSecret);
    hotp.otpType = QStringLiteral("hotp");
    hotp.currentCounter = 0;

    // Both accounts share one secret and both are added: leaving out duplicates is up to the
    // caller, who has the marks from markAlreadyAdded.
    EXPECT_EQ(importAccounts({totp, hotp}, openBox(), when), 2);

    const std::vector<OTPCollectionPtr> records = openBox().values();
    // Must hold before the indexing below. Index 0 is the account from the fixture.
    ASSERT_EQ(records.size(), 3u);
    // RFC 6238 at 59 s, and RFC 4226 at counter 0.
    EXPECT_EQ(records[1]->otpValue, QStringLiteral("94287082"));
    EXPECT_EQ(records[2]->otpValue, QStringLiteral("755224"));
    for (const OTPCollectionPtr &record : {records[1], records[2]}) {
        EXPECT_EQ(record->createdAt, when);
        EXPECT_TRUE(record->isActive);
        EXPECT_EQ(record->issuerName, QStringLiteral("Example"));
    }

    // They survive a restart of the program.
    restart();
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("stored"), QStringLiteral("time"),
                                          QStringLiteral("counter")}));
}

TEST_F(AccountImport, NothingChosenWritesNothing)
{
    const QByteArray before = readData();
    EXPECT_EQ(importAccounts({}, openBox(), when), 0);
    EXPECT_EQ(readData(), before);
}

TEST_F(AccountImport, AnAccountWithoutACodeImportsNothing)
{
    OTPCollectionFields noPeriod = found(QStringLiteral("no period"), rfcSecret);
    // Without a period there is no time step to compute a code from.
    noPeriod.periodSeconds = 0;
    OTPCollectionFields longName = found(QString(1025, QLatin1Char('n')), rfcSecret);
    for (const OTPCollectionFields &bad : {noPeriod, longName}) {
        // Shortened, as one of the names is 1025 characters long.
        SCOPED_TRACE(bad.accountName.left(20).toStdString());
        expectNothingImported({found(QStringLiteral("good"), rfcSecret), bad},
                              QStringLiteral("Nothing was imported. "));
    }
}

TEST_F(AccountImport, AFailedStoreWriteImportsNothing)
{
    auto faulty = std::make_shared<FaultyFileSystem>();
    restart(faulty);
    // Armed after the restart, so that reopening the store cannot use the failure up.
    faulty->failNext(FileOp::Write, QStringLiteral(".storec"));
    expectNothingImported(
        {found(QStringLiteral("one"), rfcSecret), found(QStringLiteral("two"), storedSecret)},
        QStringLiteral("Nothing was imported. "));
    // The store takes writes again.
    EXPECT_EQ(importAccounts({found(QStringLiteral("one"), rfcSecret)}, openBox(), when), 1);
}

} // namespace
} // namespace pendrel::test
