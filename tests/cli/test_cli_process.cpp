// pendrel-cli run as a program, on a store and preferences prepared through
// the core in temporary XDG folders, as the app would have left them.

#include "CliHome.h"
#include "StoreTestSupport.h"

#include "AccountAccess.h"
#include "collections/BackupPayload.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"
#include "store/AccountBox.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "time/Clock.h"
#include "vault/AccountVault.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::test;

namespace {

// Used for the plain store and for the vault, so that the same password file opens both.
const QString password = QStringLiteral("correct horse");
const QString githubSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
// RFC 4226's secret: counter 1 gives 287082, counter 2 gives 359152.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// GoogleTest builds a new fixture object for each test, so each starts with a temporary folder of
// its own and the counter at 0. The tests rely on the order of the two accounts: front() is the
// time-based one and back() the counter-based one, until a test adds a third.
class CliRun : public ::testing::Test, public CliHome {
protected:
    void SetUp() override
    {
        setAppPassword(password);
        // The first record names no type, length or period and so relies on the defaults, which
        // the list shows as totp, 6 digits and 30 s.
        addAccounts({OTPCollection::create({.accountName = QStringLiteral("octocat"),
                                            .secretKey = githubSecret,
                                            .issuerName = QStringLiteral("GitHub")}),
                     OTPCollection::create({.otpType = QStringLiteral("hotp"),
                                            .accountName = QStringLiteral("rfc4226@example.com"),
                                            .currentCounter = 0,
                                            .secretKey = rfcSecret,
                                            .issuerName = QStringLiteral("Counter Corp")})});
        // The line break is part of the file on purpose: the program has to drop it before it
        // checks the password.
        passwordFile = writeFile(QStringLiteral("pw"), password.toUtf8() + "\n");
    }

    // Appends the option at the end, because the command must stay the first word. The list is
    // taken by value, so the caller's copy can be used again.
    CliResult runWithPassword(QStringList arguments)
    {
        arguments << QStringLiteral("--password-file") << passwordFile;
        return run(arguments);
    }

    QString passwordFile;
};

// The expected time-based code for the moment the program ran: the core's
// code at the same period, tried again once when the run straddles a
// period boundary.
void expectCurrentCode(const std::function<CliResult()> &runOnce, const QString &secret)
{
    // The secret is enough: the other fields keep the same defaults as the stored account, so both
    // sides compute the same code.
    const auto record = OTPCollection::create({.secretKey = secret});
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The number of the 30-second period: 59999 ms gives 1 and 60000 ms gives 2. It is taken
        // before the expected code, so a turn at any later point up to the check below is noticed.
        const qint64 before = pendrel::clock().nowMillis() / 30000;
        const QString expected = generateOTPBasedOnCollection(*record);
        const CliResult result = runOnce();
        // If the period turned meanwhile, the program may rightly have printed either code, so
        // this result is dropped unchecked.
        if (pendrel::clock().nowMillis() / 30000 != before)
            continue;
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, expected + QLatin1Char('\n'));
        // The remaining time goes to standard error, which leaves standard output with the bare
        // code for use in a pipe.
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("expires in ")))
            << result.err.toStdString();
        return;
    }
    FAIL() << "two runs straddled a period boundary";
}

} // namespace

TEST_F(CliRun, ListsAccountsAsTextAndJsonWithoutSecrets)
{
    const CliResult text = runWithPassword({QStringLiteral("list")});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Columns are as wide as their longest entry plus two spaces. "Counter Corp" has 12
    // characters, so "GitHub" is followed by 8 spaces; the longer name has 19, so "octocat" is
    // followed by 14.
    EXPECT_EQ(text.out,
              QStringLiteral("GitHub        octocat              totp  6 digits  period 30 s\n"
                             "Counter Corp  rfc4226@example.com  hotp  6 digits  counter 0\n"));
    const CliResult json = runWithPassword({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"name\": \"rfc4226@example.com\"")));
    // Both formats are checked for both secrets, and standard error for the password.
    for (const CliResult &result : {text, json}) {
        EXPECT_FALSE(result.out.contains(githubSecret));
        EXPECT_FALSE(result.out.contains(rfcSecret));
        EXPECT_FALSE(result.err.contains(password));
    }
}

TEST_F(CliRun, PrintsTheCurrentTimeBasedCode)
{
    // Passed as a callable because it may have to run twice. That does no harm here, since a
    // time-based code saves nothing.
    expectCurrentCode(
        [&] {
            return runWithPassword({QStringLiteral("code"), QStringLiteral("git")});
        },
        githubSecret);
    // The read leaves the store as it was.
    EXPECT_EQ(storedAccounts().front()->otpValue, QString());
}

TEST_F(CliRun, CounterBasedCodeMovesTheStoredCounterOn)
{
    // The counter moves first and the code is made for the new value: stored 0 becomes 1, which
    // gives 287082. The next run moves it to 2 and gives 359152.
    const CliResult first = runWithPassword({QStringLiteral("code"), QStringLiteral("counter")});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("287082\n"));
    // Counter, code and active mark are all in the store once the program has ended, so a later
    // run goes on from there.
    const OTPCollectionPtr stored = storedAccounts().back();
    EXPECT_EQ(stored->currentCounter, 1);
    EXPECT_EQ(stored->otpValue, QStringLiteral("287082"));
    EXPECT_TRUE(stored->isActive);
    // This query finds the account by its name, in another case; the one before found it by its
    // issuer.
    const CliResult second = runWithPassword({QStringLiteral("code"), QStringLiteral("RFC4226")});
    EXPECT_EQ(second.out, QStringLiteral("359152\n"));
    EXPECT_EQ(storedAccounts().back()->currentCounter, 2);

    // Every code at once leaves counter-based ones unused.
    const CliResult all = runWithPassword({QStringLiteral("code"), QStringLiteral("--all")});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_TRUE(
        all.out.contains(QStringLiteral("Counter Corp  rfc4226@example.com  (counter-based)\n")))
        << all.out.toStdString();
    // Still 2: showing all codes must not use up a counter value, or the account would drift from
    // its server.
    EXPECT_EQ(storedAccounts().back()->currentCounter, 2);
}

TEST_F(CliRun, AmbiguousOrUnknownQueryFails)
{
    // The letter is in "octocat" as well as in "Counter Corp". With two matches no code is
    // printed, and the error names both so that the user can narrow the query.
    const CliResult several = runWithPassword({QStringLiteral("code"), QStringLiteral("o")});
    EXPECT_EQ(several.exitCode, 1);
    EXPECT_TRUE(several.out.isEmpty());
    EXPECT_TRUE(several.err.contains(QStringLiteral("GitHub")));
    EXPECT_TRUE(several.err.contains(QStringLiteral("Counter Corp")));
    const CliResult none = runWithPassword({QStringLiteral("code"), QStringLiteral("nothing")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, QStringLiteral("No account matches 'nothing'.\n"));
    // Neither touched the counter.
    EXPECT_EQ(storedAccounts().back()->currentCounter, 0);
}

TEST_F(CliRun, AddsALinkOnceAndRefusesABadOne)
{
    const QString link = QStringLiteral(
        "otpauth://totp/Example:alice@example.com?secret=KRSXG5CTMVRXEZLU&issuer=Example");
    const CliResult added = runWithPassword({QStringLiteral("add"), link});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Added Example (alice@example.com).\n"));
    // A new account goes to the end of the store, so back() is now the added one and no longer the
    // counter-based one.
    const std::vector<OTPCollectionPtr> stored = storedAccounts();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.back()->secretKey, QStringLiteral("KRSXG5CTMVRXEZLU"));
    // Adding already computes and saves a first code, unlike the fixture's records, which are
    // stored without one.
    EXPECT_FALSE(stored.back()->otpValue.isEmpty());
    EXPECT_TRUE(stored.back()->createdAt.has_value());

    // The same secret in another form is the same account.
    const CliResult again = runWithPassword(
        {QStringLiteral("add"), QStringLiteral("otpauth://totp/other?secret=krsx-g5ct-mvrx-ezlu")});
    // Lower case and dashes are dropped before comparing, so krsx-g5ct-mvrx-ezlu equals
    // KRSXG5CTMVRXEZLU. The different label and the absent issuer do not make it a new account.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already added"))) << again.err.toStdString();

    // The whole file is compared, so that even a rewrite with the same accounts in other bytes
    // would show.
    const QByteArray before = readStoreFile();
    // The digit 1 is not in the Base32 alphabet, so this secret cannot be decoded.
    const CliResult bad =
        runWithPassword({QStringLiteral("add"), QStringLiteral("otpauth://totp/x?secret=1")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_FALSE(bad.err.trimmed().isEmpty());
    // One line break means one line of message, not a usage text.
    EXPECT_EQ(bad.err.count(QLatin1Char('\n')), 1) << bad.err.toStdString();
    EXPECT_EQ(readStoreFile(), before);
}

TEST_F(CliRun, BackupRestoresIntoAFreshFolder)
{
    const QString backup = path(QStringLiteral("backup.bin"));
    const QString backupPassword = writeFile(QStringLiteral("bpw"), "backup secret\n");
    // Kept in a variable because the same command runs three times: it creates the file, is
    // refused, then overwrites it with --force.
    const QStringList arguments{QStringLiteral("backup"), backup,
                                QStringLiteral("--backup-password-file"), backupPassword};
    const CliResult made = runWithPassword(arguments);
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out, QStringLiteral("Backup file has been created.\n"));

    // An existing file stays unless --force says otherwise.
    const CliResult refused = runWithPassword(arguments);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force")));
    EXPECT_EQ(runWithPassword(arguments + QStringList{QStringLiteral("--force")}).exitCode, 0);

    // Five characters, below the minimum of eight. It serves again further down as a wrong backup
    // password.
    const QString shortPassword = writeFile(QStringLiteral("short"), "short\n");
    const CliResult tooShort =
        runWithPassword({QStringLiteral("backup"), path(QStringLiteral("other.bin")),
                         QStringLiteral("--backup-password-file"), shortPassword});
    EXPECT_EQ(tooShort.exitCode, 1);
    EXPECT_EQ(tooShort.err, QStringLiteral("Password must have at least 8 characters\n"));
    // The length is refused before a file appears, so no empty or partial backup is left under
    // that name.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("other.bin"))));
    const CliResult noFolder =
        runWithPassword({QStringLiteral("backup"), path(QStringLiteral("missing/other.bin")),
                         QStringLiteral("--backup-password-file"), backupPassword});
    EXPECT_EQ(noFolder.exitCode, 1);
    // The backup does not create folders on the way to its target.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing"))));

    // Another user's folders, with a password of their own.
    CliHome fresh;
    // A different app password shows that the backup depends on its own password alone and not on
    // the one of the folders it came from.
    fresh.setAppPassword(QStringLiteral("another one"));
    const QString freshPassword = fresh.writeFile(QStringLiteral("pw"), "another one\n");
    const QStringList restore{QStringLiteral("restore"),
                              backup,
                              QStringLiteral("--password-file"),
                              freshPassword,
                              QStringLiteral("--backup-password-file"),
                              backupPassword};
    const CliResult restored = fresh.run(restore);
    EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.out, QStringLiteral("0 Exists and 2 Created Accounts.\n"));
    // Restoring a second time finds both accounts and adds none, so a restore can be repeated
    // without duplicates.
    EXPECT_EQ(fresh.run(restore).out, QStringLiteral("2 Exists and 0 Created Accounts.\n"));
    ASSERT_EQ(fresh.storedAccounts().size(), 2u);
    // The counter-based account is again the last: the order survives backup and restore.
    EXPECT_EQ(fresh.storedAccounts().back()->secretKey, rfcSecret);

    // The app password is right here, so the failure comes from the backup password.
    const CliResult wrong =
        fresh.run({QStringLiteral("restore"), backup, QStringLiteral("--password-file"),
                   freshPassword, QStringLiteral("--backup-password-file"), shortPassword});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err.count(QLatin1Char('\n')), 1);
}

TEST_F(CliRun, WrongOrMissingPasswordShowsNothing)
{
    const QString wrong = writeFile(QStringLiteral("wrong"), "not it\n");
    // One command that reads and one that writes, because both must check the password before they
    // do anything.
    for (const QString &command : {QStringLiteral("list"), QStringLiteral("add")}) {
        QStringList arguments{command};
        if (command == QLatin1String("add"))
            arguments << QStringLiteral("otpauth://totp/x?secret=KRSXG5CTMVRXEZLU");
        const CliResult result =
            run(arguments + QStringList{QStringLiteral("--password-file"), wrong});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_EQ(result.err, QStringLiteral("Password is incorrect.\n"));
    }
    // Still the fixture's two accounts: the refused add stored nothing.
    EXPECT_EQ(storedAccounts().size(), 2u);

    // No terminal (the fixture starts the program in a session of its own)
    // and no file.
    const CliResult noTerminal = run({QStringLiteral("list")});
    EXPECT_EQ(noTerminal.exitCode, 1);
    EXPECT_TRUE(noTerminal.err.contains(QStringLiteral("--password-file")));

    // The password file itself is absent; the message has to name it so that a mistyped path can
    // be spotted.
    const CliResult missing = run(
        {QStringLiteral("list"), QStringLiteral("--password-file"), path(QStringLiteral("nope"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nope")));
}

TEST_F(CliRun, NoPasswordSetYet)
{
    // The fixture's own folders already have a password from SetUp, so this case needs a second,
    // untouched home.
    CliHome empty;
    const CliResult result = empty.run({QStringLiteral("list"), QStringLiteral("--password-file"),
                                        empty.writeFile(QStringLiteral("pw"), "x\n")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, cli::AccountAccess::noPasswordMessage + QLatin1Char('\n'));
}

TEST_F(CliRun, PasswordsFromStandardInput)
{
    // The dash stands for standard input. The line ends in "\r\n" here, and both characters must
    // go, or the password would not match.
    const CliResult list =
        run({QStringLiteral("list"), QStringLiteral("--password-file"), QStringLiteral("-")},
            password.toUtf8() + "\r\n");
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 2);

    // Both from standard input: the app password's line first.
    const QString backup = path(QStringLiteral("backup.bin"));
    // The two passwords share one stream, so reading the first must not swallow the second line.
    // The order is fixed: swapped lines would fail the app password check.
    const CliResult made =
        run({QStringLiteral("backup"), backup, QStringLiteral("--password-file"),
             QStringLiteral("-"), QStringLiteral("--backup-password-file"), QStringLiteral("-")},
            password.toUtf8() + "\nbackup secret\n");
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFile::exists(backup));

    // Input that ends before a line is given counts as a failure, not as a reason to wait.
    const CliResult empty =
        run({QStringLiteral("list"), QStringLiteral("--password-file"), QStringLiteral("-")},
            QByteArray());
    EXPECT_EQ(empty.exitCode, 1);
}

TEST_F(CliRun, WriteCommandsWaitForTheRunningAppReadsDoNot)
{
    // This process holds the store as the running app would.
    StoreLayer layer;
    // The layer is a local of the test body, so the store stays held through all the runs below.
    // The fixture's own layers are gone by now and do not get in the way.
    layer.setDirectory(databaseDir());
    layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer.open(cli::AccountAccess::storeName);

    const QString running = cli::AccountAccess::runningMessage + QLatin1Char('\n');
    const CliResult add = runWithPassword(
        {QStringLiteral("add"), QStringLiteral("otpauth://totp/x?secret=KRSXG5CTMVRXEZLU")});
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_EQ(add.err, running);
    // A counter-based code has to save the new counter, so it counts as a write. It is refused
    // with no code shown; a code shown without saving would be handed out again next time.
    const CliResult hotp = runWithPassword({QStringLiteral("code"), QStringLiteral("counter")});
    EXPECT_EQ(hotp.exitCode, 1);
    EXPECT_EQ(hotp.err, running);
    EXPECT_TRUE(hotp.out.isEmpty());

    // Listing and time-based codes change nothing, so they work beside the running app.
    const CliResult list = runWithPassword({QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 2);
    expectCurrentCode(
        [&] {
            return runWithPassword({QStringLiteral("code"), QStringLiteral("octo")});
        },
        githubSecret);
}

TEST_F(CliRun, VaultModeWithTheRightPassword)
{
    // Uses the password already set, so runWithPassword keeps working after the change.
    turnOnVault(password);
    // The listed line of the added account, its columns one space apart.
    const auto vaultedLine = [&] {
        // Goes through the program's own list, because storedAccounts reads the plain store.
        // simplified() folds the padding, so the line does not depend on the column widths the
        // other accounts cause. No such line gives an empty string, which fails the comparison.
        const QString out = runWithPassword({QStringLiteral("list")}).out;
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Vaulted")))
                return line.simplified();
        return QString();
    };
    const CliResult list = runWithPassword({QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("octocat")));
    const CliResult add = runWithPassword(
        {QStringLiteral("add"),
         QStringLiteral("otpauth://hotp/Vaulted:me?secret=KRSXG5CTMVRXEZLU&counter=0")});
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_EQ(vaultedLine(), QStringLiteral("Vaulted me hotp 6 digits counter 0"));
    // A counter-based code reads the vault, then unlocks it under the lock to save.
    const CliResult code = runWithPassword({QStringLiteral("code"), QStringLiteral("vaulted")});
    EXPECT_EQ(code.exitCode, 0) << code.err.toStdString();
    // Computed for counter 1, not 0: as in plain mode, the counter moves before the code is made.
    EXPECT_EQ(code.out, OTP::generateHOTPCodeString(QStringLiteral("KRSXG5CTMVRXEZLU"), 1,
                                                    Algorithm::SHA1, 6) +
                            QLatin1Char('\n'));
    // A new process reads this, so the raised counter was really saved in the vault.
    EXPECT_EQ(vaultedLine(), QStringLiteral("Vaulted me hotp 6 digits counter 1"));

    // The message is the same as in plain mode.
    const CliResult wrong = run({QStringLiteral("list"), QStringLiteral("--password-file"),
                                 writeFile(QStringLiteral("wrong"), "not it\n")});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, QStringLiteral("Password is incorrect.\n"));
}

TEST_F(CliRun, DamagedStoreIsReadButNotBackedUp)
{
    // A byte changed inside the first frame, with a sound frame behind it:
    // damage in the middle, which only the app repairs.
    QByteArray file = readStoreFile();
    // With a single frame the changed byte would lie in the last one, and this would no longer be
    // damage in the middle.
    ASSERT_GT(frameOffsets(file).size(), 1u);
    // XOR with a mask that is not zero changes the byte whatever it held: 0x00 becomes 0x55 and
    // 0x55 becomes 0x00.
    file[8] = char(file[8] ^ 0x55);
    writeStoreFile(file);

    const CliResult list = runWithPassword({QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    // One of the two accounts is left. The list still succeeds with what can be read and puts the
    // warning on standard error, away from the lines a script would parse.
    EXPECT_EQ(list.out.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(list.err.contains(QStringLiteral("Start Pendrel to repair")))
        << list.err.toStdString();

    // A backup made now would lack an account without showing it, so the command fails and leaves
    // no file.
    const CliResult backup =
        runWithPassword({QStringLiteral("backup"), path(QStringLiteral("backup.bin")),
                         QStringLiteral("--backup-password-file"),
                         writeFile(QStringLiteral("bpw"), "backup secret\n")});
    EXPECT_EQ(backup.exitCode, 1);
    EXPECT_TRUE(backup.err.contains(QStringLiteral("Backup file could not be created.")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("backup.bin"))));
    // Nothing was repaired behind the app's back.
    EXPECT_EQ(readStoreFile(), file);
}
