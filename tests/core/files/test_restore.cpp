/*
 * Runs the restore of an encrypted backup into a store that already holds one account. The fixture
 * writes backup files through BackupFile and passes them to restoreAccounts, which adds accounts
 * whose secret is not stored yet and counts the others as existing. The failing cases share a
 * helper that compares the store's bytes before and after, since a restore must take effect as a
 * whole or not at all.
 */
#include "FaultyFileSystem.h"
#include "StoreTestSupport.h"

#include "files/BackupFile.h"
#include "files/Restore.h"

#include <QDir>
#include <QSet>

namespace pendrel::test {
namespace {

const QString password = QStringLiteral("backup password");

// The texts go into the JSON unescaped, so a label or secret must not hold quotes or backslashes.
// The two-argument arg() fills both places in one pass, so a "%2" inside the secret would not be
// replaced again.
QString account(const QString &label, const QString &secret)
{
    return QStringLiteral(R"({"secret":"%1","issuer":"Example","period":30,"digits":6,)"
                          R"("type":"totp","label":"%2","algorithm":"sha1"})")
        .arg(secret, label);
}

class Restore : public StoreFixture {
protected:
    // storedSecret is declared at the end of the class but is set before this body runs, as member
    // initializers come first.
    Restore() { openBox().add(makeAccount(QStringLiteral("stored"), storedSecret)); }

    // A backup file holding the given accounts, as the backup screen writes it.
    QString backupOf(const QStringList &accounts)
    {
        // The name is fixed, so another call in the same test replaces the earlier backup.
        const QString path = QDir(databaseDir()).filePath(QStringLiteral("backup.txt"));
        EXPECT_FALSE(BackupFile::write(*systemFileSystem(), path, password,
                                       QLatin1Char('[') + accounts.join(QStringLiteral(", ")) +
                                           QLatin1Char(']')));
        return path;
    }

    RestoreCounts restore(const QString &path, const QString &with = password)
    {
        return restoreAccounts(*systemFileSystem(), path, with, openBox());
    }

    QSet<QString> storedSecrets()
    {
        // A set hides duplicates, so tests that care about the number of records also check the
        // counts or the names.
        QSet<QString> secrets;
        for (const OTPCollectionPtr &record : openBox().values())
            secrets.insert(record->secretKey);
        return secrets;
    }

    // Runs the restore, which must fail with `message` (its start) and leave the store as it was.
    void expectNothingRestored(const std::function<void()> &restoring, const QString &message)
    {
        // Comparing the raw bytes also catches a rewrite that leaves the same secrets behind.
        const QByteArray before = readData();
        try {
            restoring();
            ADD_FAILURE() << "the restore succeeded";
        } catch (const RestoreError &error) {
            // Only the start is compared, since a reason may follow it. An exception of another
            // type is not caught here and fails the test.
            EXPECT_TRUE(error.message().startsWith(message)) << error.message().toStdString();
        }
        // Holds only if the test added nothing to the store beforehand.
        EXPECT_EQ(storedSecrets(), QSet<QString>{storedSecret});
        EXPECT_EQ(readData(), before);
    }

    const QString storedSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
};

TEST_F(Restore, AddsOnlySecretsNotStoredYetAndCountsBoth)
{
    const QString path = backupOf({
        account(QStringLiteral("again"), storedSecret),
        account(QStringLiteral("new"), QStringLiteral("GEZDGNBVGY3TQOJQ")),
        account(QStringLiteral("new twice"), QStringLiteral("GEZDGNBVGY3TQOJQ")),
        account(QStringLiteral("other"), QStringLiteral("MFRGGZDFMZTWQ2LK")),
    });

    const RestoreCounts counts = restore(path);

    // "again" is in the store and "new twice" repeats a secret from the same file, which makes two
    // existing; "new" and "other" are created.
    EXPECT_EQ(counts.existing, 2);
    EXPECT_EQ(counts.created, 2);
    EXPECT_EQ(storedSecrets(), (QSet<QString>{storedSecret, QStringLiteral("GEZDGNBVGY3TQOJQ"),
                                              QStringLiteral("MFRGGZDFMZTWQ2LK")}));
    // The first of two accounts with one secret is the one kept, with its first code.
    for (const OTPCollectionPtr &record : openBox().values()) {
        if (record->secretKey == storedSecret)
            continue;
        EXPECT_NE(record->accountName, QStringLiteral("new twice"));
        EXPECT_EQ(record->otpValue.size(), 6) << record->otpValue.toStdString();
    }

    // A second restore of the same file finds everything stored.
    const RestoreCounts again = restore(path);
    // All four entries count as existing now, including the one that was a duplicate the first
    // time.
    EXPECT_EQ(again.existing, 4);
    EXPECT_EQ(again.created, 0);
}

TEST_F(Restore, ASecretThatIsNoTextInTheFileMatchesNoStoredSecret)
{
    // 2 to 7 are Base32 digits, so this text can be a real secret while looking like the JSON
    // number below.
    openBox().add(makeAccount(QStringLiteral("digits"), QStringLiteral("234567")));
    const QString numeric = QStringLiteral(R"({"secret":234567,"issuer":"Example","period":30,)"
                                           R"("digits":6,"type":"totp","label":"number"})");
    const QString path =
        backupOf({numeric, account(QStringLiteral("text"), QStringLiteral("234567")), numeric});

    const RestoreCounts counts = restore(path);
    // Both numeric entries are created: they match neither the stored text "234567" nor each
    // other. The text entry matches and is the one counted as existing.
    EXPECT_EQ(counts.created, 2);
    EXPECT_EQ(counts.existing, 1);
    QStringList names;
    for (const OTPCollectionPtr &record : openBox().values())
        names.append(record->accountName);
    // The new records follow the stored ones in the order of the file.
    EXPECT_EQ(names, (QStringList{QStringLiteral("stored"), QStringLiteral("digits"),
                                  QStringLiteral("number"), QStringLiteral("number")}));
}

TEST_F(Restore, AnAccountThatCannotBeReadOrCodedRestoresNothing)
{
    const QString good = account(QStringLiteral("good"), QStringLiteral("GEZDGNBVGY3TQOJQ"));
    // Each bad element follows a good account in the backup, so the good one must not stay in the
    // store. The last case has a name of 1025 characters, one more than allowed.
    const std::pair<const char *, QString> bad[] = {
        {"no digits", QStringLiteral(R"({"secret":"MFRGGZDFMZTWQ2LK","label":"x"})")},
        {"not an object", QStringLiteral("7")},
        {"no code for 19 digits",
         QStringLiteral(R"({"secret":"MFRGGZDFMZTWQ2LK","digits":19,"period":30,"type":"totp"})")},
        {"an account name over its limit",
         account(QString(1025, QLatin1Char('n')), QStringLiteral("MFRGGZDFMZTWQ2LK"))},
    };
    for (const auto &[name, element] : bad) {
        SCOPED_TRACE(name);
        const QString path = backupOf({good, element});
        expectNothingRestored([&] { restore(path); },
                              QStringLiteral("The backup holds an account that cannot be read, so "
                                             "nothing was restored. "));
    }
}

TEST_F(Restore, AFileThatDoesNotOpenIsOneUserText)
{
    const QString path =
        backupOf({account(QStringLiteral("new"), QStringLiteral("GEZDGNBVGY3TQOJQ"))});
    const QString text = QStringLiteral("Decryption file and password is not valid.");
    // BackupFile::read tells these two apart, with std::nullopt for the wrong password and IoError
    // for the missing file, but the user gets one text for both.
    expectNothingRestored([&] { restore(path, QStringLiteral("wrong")); }, text);
    expectNothingRestored([&] { restore(path + QStringLiteral(".missing")); }, text);
}

TEST_F(Restore, AFailedStoreWriteRestoresNothing)
{
    const QString path =
        backupOf({account(QStringLiteral("new"), QStringLiteral("GEZDGNBVGY3TQOJQ"))});
    auto faulty = std::make_shared<FaultyFileSystem>();
    // The store is reopened on the faulty layer before the failure is armed, so opening it cannot
    // use the failure up. The backup file itself goes through the system layer and is not
    // affected.
    restart(faulty);
    faulty->failNext(FileOp::Write, QStringLiteral(".store"));
    expectNothingRestored([&] { restore(path); }, QStringLiteral("Nothing was restored. "));
}

} // namespace
} // namespace pendrel::test
