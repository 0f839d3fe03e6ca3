/*
 * Runs one parsed command from password to printed result. Each command builds its own
 * PasswordInput and AccountAccess, which live until it returns and so hold the store no longer
 * than that. Listing, backing up and time-based codes use the snapshot of read(); adding,
 * restoring and counter-based codes go through openForWriting(). Results go to console.out and
 * remarks to console.err, so a script can capture the first alone. Failures are thrown, and
 * runCli() turns them into a message and an exit status.
 */
#include "Commands.h"

#include "AccountAccess.h"
#include "AccountFormat.h"
#include "AccountMatch.h"
#include "CliError.h"
#include "PasswordInput.h"
#include "collections/BackupPayload.h"
#include "files/BackupFile.h"
#include "files/Restore.h"
#include "import/AccountImport.h"
#include "import/KeyUri.h"
#include "io/FileSystem.h"
#include "otp/CodeRefresh.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"
#include "store/AccountBox.h"
#include "time/Clock.h"

#include <QFileInfo>
#include <new>

namespace pendrel::cli {

namespace {

// Has to agree with the test of the same name in AccountFormat.cpp; otherwise the list would show
// a counter for an account that is treated here as time-based.
bool isTimeBased(const OTPCollection &account)
{
    return account.otpType == QLatin1String("totp");
}

// The time-based code of the period after the current one, and the seconds
// until it starts.
FreshCode nextPeriodCode(const OTPCollection &account)
{
    const qint64 now = clock().nowMillis();
    qint64 step = 0;
    qint64 later = 0;
    // The period is rejected when it is not positive, and the builtins return true when the
    // multiplication or the addition overflows, so "later" is used only when it is exact.
    if (account.periodSeconds <= 0 || __builtin_mul_overflow(account.periodSeconds, 1000, &step) ||
        __builtin_add_overflow(now, step, &later))
        throw CliError(QStringLiteral("This account's period has no next code."));
    FreshCode fresh;
    // One full period ahead of now falls in the next period wherever now lies in this one. With a
    // period of 30 s and now at 100 s, the time used is 130 s, inside the period from 120 to 150 s
    // that starts in 20 s.
    fresh.code = generateTotpAt(account, later);
    fresh.secondsLeft = OTP::remainingSeconds(account.periodSeconds);
    return fresh;
}

// A relative path is resolved against the current directory, so messages name the full place.
QString absolutePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The one account that matches, from the accounts read.
OTPCollectionPtr onlyMatch(const std::vector<OTPCollectionPtr> &accounts, const QString &query,
                           Console console)
{
    // Returns only for exactly one match. None, or more than one, ends in a CliError, so callers
    // need no null check.
    const std::vector<OTPCollectionPtr> found = matchAccounts(accounts, query);
    if (found.empty())
        throw CliError(QStringLiteral("No account matches '%1'.").arg(printable(query)));
    if (found.size() > 1) {
        // The candidates go to the error stream, which leaves standard output empty for a script
        // that expected a code.
        console.err
            << QStringLiteral("%1 accounts match '%2':").arg(found.size()).arg(printable(query))
            << Qt::endl;
        std::vector<QStringList> rows;
        for (const OTPCollectionPtr &account : found)
            rows.push_back({printable(account->issuerName), printable(account->accountName)});
        for (const QString &line : alignColumns(rows))
            console.err << QStringLiteral("  ") << line << Qt::endl;
        throw CliError(QStringLiteral("Give more of the issuer or account name."));
    }
    return found.front();
}

void printAllCodes(const std::vector<OTPCollectionPtr> &accounts, bool next, Console console)
{
    std::vector<QStringList> rows;
    for (const OTPCollectionPtr &account : accounts) {
        QString code;
        if (!isTimeBased(*account)) {
            // Showing a counter-based code uses it up: only `code QUERY` does that.
            code = QStringLiteral("(counter-based)");
        } else {
            // A failure becomes the text of that account's cell, so one account with an unusable
            // period does not keep the others from being printed. Errors other than PendrelError
            // still end the command.
            try {
                code =
                    next ? nextPeriodCode(*account).code : generateOTPBasedOnCollection(*account);
            } catch (const PendrelError &error) {
                code = QStringLiteral("(%1)").arg(error.message());
            }
        }
        rows.push_back({printable(account->issuerName), printable(account->accountName), code});
    }
    // Printing waits until the rows are complete, because the column widths depend on the longest
    // cell.
    for (const QString &line : alignColumns(rows))
        console.out << line << Qt::endl;
}

} // namespace

void runList(const Invocation &invocation, Console console)
{
    PasswordInput passwords(invocation.passwordFile, QString());
    AccountAccess access(passwords, console.err);
    // Not looked at again here: read() has already printed the warning, and a partial list is
    // still of use.
    bool damaged = false;
    const std::vector<OTPCollectionPtr> accounts = access.read(damaged);
    if (invocation.json) {
        // The JSON text brings its own line end; runCli() flushes the stream.
        console.out << formatAccountJson(accounts);
        return;
    }
    for (const QString &line : formatAccountLines(accounts))
        console.out << line << Qt::endl;
}

void runCode(const Invocation &invocation, Console console)
{
    PasswordInput passwords(invocation.passwordFile, QString());
    AccountAccess access(passwords, console.err);
    bool damaged = false;
    const std::vector<OTPCollectionPtr> accounts = access.read(damaged);
    if (invocation.all) {
        printAllCodes(accounts, invocation.next, console);
        return;
    }
    // The query is settled on the snapshot first, so a mistyped name fails before the store's lock
    // is asked for.
    const OTPCollectionPtr account = onlyMatch(accounts, invocation.argument, console);
    if (isTimeBased(*account)) {
        FreshCode fresh;
        if (invocation.next) {
            fresh = nextPeriodCode(*account);
        } else {
            fresh.code = generateOTPBasedOnCollection(*account);
            fresh.secondsLeft = OTP::remainingSeconds(account->periodSeconds);
        }
        console.out << fresh.code << Qt::endl;
        // The number is a wait with --next and a remaining life without it. It goes to the error
        // stream so that standard output holds just the code.
        const QString left =
            invocation.next ? QStringLiteral("valid in %1 s") : QStringLiteral("expires in %1 s");
        console.err << left.arg(fresh.secondsLeft) << Qt::endl;
        return;
    }
    // Refused before the store is opened for writing, so no counter has moved.
    if (invocation.next)
        throw CliError(QStringLiteral("--next applies to time-based accounts only."));

    // A counter-based code is used up once shown: the counter moves on in the
    // store, which needs its lock.
    AccountBox &box = access.openForWriting();
    // The query is matched again because the snapshot's record is not the one in the opened store,
    // and the store may have changed since it was read. The password is not asked for again, as
    // the access object has kept it.
    const OTPCollectionPtr stored = onlyMatch(box.values(), invocation.argument, console);
    console.out << refreshCode(*stored).code << Qt::endl;
}

void runAdd(const Invocation &invocation, Console console)
{
    // Parsed first, so a malformed link fails before a password is asked for or the lock is taken.
    const OTPCollectionFields fields = parseKeyUri(invocation.argument);
    PasswordInput passwords(invocation.passwordFile, QString());
    AccountAccess access(passwords, console.err);
    AccountBox &box = access.openForWriting();
    const std::vector<ImportCandidate> marked = markAlreadyAdded({fields}, box);
    // One link goes in, so the first entry is the one to look at. The record created for the
    // message serves its label only.
    if (marked.front().alreadyAdded)
        throw CliError(QStringLiteral("%1 is already added: its secret key is stored.")
                           .arg(accountLabel(*OTPCollection::create(fields))));
    importAccounts({fields}, box, clock().nowLocal());
    console.out << QStringLiteral("Added %1.").arg(accountLabel(*OTPCollection::create(fields)))
                << Qt::endl;
}

void runBackup(const Invocation &invocation, Console console)
{
    // The path is checked before the password prompt, so a wrong FILE costs the user no typing.
    const QString path = absolutePath(invocation.argument);
    // The screen's save dialog asks before it replaces a file; a script cannot answer.
    if (QFileInfo::exists(path) && !invocation.force)
        throw CliError(QStringLiteral("%1 exists already; add --force to replace it.").arg(path));
    // The file layer would make missing folders; a mistyped folder should
    // fail instead, as it would in a save dialog.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw CliError(BackupFile::failedMessage(
            QStringLiteral("The folder %1 does not exist.").arg(QFileInfo(path).absolutePath())));

    PasswordInput passwords(invocation.passwordFile, invocation.backupPasswordFile);
    AccountAccess access(passwords, console.err);
    bool damaged = false;
    // Reading takes no lock, so a backup can be made while the app runs.
    const std::vector<OTPCollectionPtr> accounts = access.read(damaged);
    // Stricter than the list and code commands: a backup lacking the damaged accounts could later
    // be taken for a complete one.
    if (damaged)
        throw CliError(BackupFile::failedMessage(
            QStringLiteral("Part of the account store could not be read; start Pendrel to repair "
                           "it, then back up again.")));
    const QString payload = writeBackupPayload(accounts);

    // Asked for after read() has taken the app password. When both come from standard input, the
    // app password is the first line and this one the second, so the calls must keep this order.
    const Password password = passwords.backupPassword(true);
    // A password the backup format does not accept is refused before the file is touched.
    if (const std::optional<QString> problem = BackupFile::passwordProblem(password.text()))
        throw CliError(*problem);
    std::optional<QString> warning;
    try {
        // Two outcomes are kept apart: an exception means the backup failed, while a returned text
        // is a warning about a backup that was made. The second is printed after the success
        // message and leaves the exit status at 0.
        warning = BackupFile::write(*systemFileSystem(), path, password.text(), payload);
    } catch (const PendrelError &error) {
        throw CliError(BackupFile::failedMessage(error.message()));
    }
    console.out << BackupFile::createdMessage << Qt::endl;
    if (warning)
        console.err << BackupFile::notDurableMessage(*warning) << Qt::endl;
}

void runRestore(const Invocation &invocation, Console console)
{
    const QString path = absolutePath(invocation.argument);
    PasswordInput passwords(invocation.passwordFile, invocation.backupPasswordFile);
    AccountAccess access(passwords, console.err);
    // Comes before the backup password for the order on standard input, and so that a running app
    // is reported before the user types a second password.
    AccountBox &box = access.openForWriting();
    const Password password = passwords.backupPassword(false);
    // Caught here, before the backup file is read.
    if (password.text().isEmpty())
        throw CliError(QStringLiteral("Password is required"));
    console.out << restoreAccounts(*systemFileSystem(), path, password.text(), box).message()
                << Qt::endl;
}

int runCli(const QStringList &arguments, Console console)
{
    const ParseResult parsed = parseArguments(arguments);
    // The text is written as it stands, with no Qt::endl to flush it, hence the two flushes before
    // returning.
    if (!parsed.invocation) {
        (parsed.exitCode == exitSuccess ? console.out : console.err) << parsed.text;
        console.out.flush();
        console.err.flush();
        return parsed.exitCode;
    }
    const Invocation &invocation = *parsed.invocation;
    try {
        switch (invocation.command) {
        case Command::List:
            runList(invocation, console);
            break;
        case Command::Code:
            runCode(invocation, console);
            break;
        case Command::Add:
            runAdd(invocation, console);
            break;
        case Command::Backup:
            runBackup(invocation, console);
            break;
        case Command::Restore:
            runRestore(invocation, console);
            break;
        }
    } catch (const PendrelError &error) {
        // CliError and the core's own failures (a link that does not parse,
        // a store that cannot be read, a refused save) alike: the message
        // as one line, status 1.
        console.out.flush();
        // Standard output was flushed just before, so on a shared terminal the results already
        // written appear ahead of the error.
        console.err << error.message() << Qt::endl;
        return exitFailure;
    } catch (const std::bad_alloc &) {
        console.out.flush();
        console.err << QStringLiteral("There is not enough memory.") << Qt::endl;
        return exitFailure;
    }
    // Output written without Qt::endl, such as the JSON array, is still in the stream's buffer at
    // this point.
    console.out.flush();
    return exitSuccess;
}

} // namespace pendrel::cli
