/*
 * Gets one command to the accounts by either of two routes: a snapshot read from the store's
 * files, or the vault opened and logged in for writing. Both take the typed password from one
 * cached answer, so a command can read first and write afterwards. How read() checks that password
 * depends on the stored mode: against the preferences in plain mode, otherwise by whether the
 * snapshot opens with it. Failures the user can act on leave as CliError, while warnings go to the
 * error stream and let the command go on.
 */
#include "AccountAccess.h"

#include "CliError.h"
#include "auth/AppPassword.h"
#include "common/Errors.h"
#include "config/UserFolders.h"
#include "store/AccountBox.h"
#include "store/OTPCollectionAdapter.h"
#include "vault/AccountSnapshot.h"
#include "vault/AccountVault.h"

namespace pendrel::cli {

// The notice sink captures this object, which holds because the class cannot be copied and owns
// the StoreLayer that keeps the sink.
AccountAccess::AccountAccess(PasswordInput &passwords, QTextStream &errors)
    : _passwords(passwords), _errors(errors), _preferences(preferencesPath()),
      _settings(loadSettings(settingsPath()))
{
    _preferences.load();
    _stores.setDirectory(accountStoreDirectory(applicationDataDirectory()));
    _stores.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    // Standard output holds the command's output alone.
    _stores.setNoticeSink([this](const QString &notice) { _errors << notice << Qt::endl; });
}

AccountAccess::~AccountAccess()
{
    // The vault wipes its key; the store closes and releases its lock.
    _vault.reset();
    // The vault was built on this store, so it has to be gone before the store is closed beneath
    // it.
    _stores.close(storeName);
}

Password AccountAccess::takeAppPassword()
{
    // An empty answer also counts as asked, because the optional is then set. The caller gets a
    // second Password built from the text, so the cached one stays for a later call.
    if (!_password)
        _password = _passwords.appPassword();
    return Password(_password->text());
}

std::optional<AccountSnapshot> AccountAccess::readSnapshot(const QString &password) const
{
    // Only a StateError is retried, and only once; a second one, or another kind of error, goes on
    // to the caller.
    try {
        return readAccountSnapshot(_stores, storeName, password);
    } catch (const StateError &) {
        // The app switched modes while the files were read: once more.
        return readAccountSnapshot(_stores, storeName, password);
    }
}

std::vector<OTPCollectionPtr> AccountAccess::read(bool &damaged)
{
    std::optional<AccountSnapshot> snapshot;
    if (storedModeOf(_stores, storeName) == StoredMode::Plain) {
        // The preferences hold the password; the accounts are read once it matches.
        const AppPassword password(_preferences, _settings.authPassphrase);
        // Tested before the prompt, so nobody types a password that has nothing to be compared
        // with.
        if (!password.isSet())
            throw CliError(noPasswordMessage);
        const Password typed = takeAppPassword();
        if (!password.check(typed.text()))
            throw CliError(AppPassword::incorrectMessage);
        snapshot = readSnapshot(QString());
    } else {
        // The password is the vault's key: a wrong one opens nothing.
        const Password typed = takeAppPassword();
        snapshot = readSnapshot(typed.text());
        if (!snapshot)
            throw CliError(AppPassword::incorrectMessage);
    }
    damaged = snapshot->damagedBytes > 0;
    if (damaged)
        _errors << QStringLiteral("Warning: %1 bytes of the account store could not be read; the "
                                  "accounts in them are missing here. Start Pendrel to repair the "
                                  "store.")
                       .arg(snapshot->damagedBytes)
                << Qt::endl;
    return std::move(snapshot->records);
}

AccountBox &AccountAccess::openForWriting()
{
    // An unlocked vault from an earlier call is reused without another login.
    if (_vault && !_vault->isLocked())
        return _stores.store(storeName);
    auto vault = std::make_unique<AccountVault>(_stores, storeName);
    AccountBox *box = nullptr;
    try {
        box = &vault->open();
    } catch (const StoreLockedError &) {
        throw CliError(runningMessage);
    }
    // The member takes the vault only after open() has succeeded, so a held lock leaves _vault as
    // it was.
    _vault = std::move(vault);

    AppPassword password(_preferences, _settings.authPassphrase, _vault.get());
    if (!password.isSet())
        throw CliError(noPasswordMessage);
    const Password typed = takeAppPassword();
    // logIn() gives back the text of a refusal, or nothing when the password is accepted.
    if (const std::optional<QString> refusal = password.logIn(typed.text()))
        throw CliError(*refusal);
    reportRecovery(*box);
    return *box;
}

void AccountAccess::reportRecovery(AccountBox &box)
{
    const std::optional<StoreRecovery> recovery = box.takeRecovery();
    if (!recovery)
        return;
    _errors << QStringLiteral("Warning: %1 damaged bytes of the account store were skipped; %2 "
                              "accounts were recovered.")
                   .arg(recovery->damagedBytes)
                   .arg(recovery->recoveredAccounts);
    // The path joins the same line only when a copy was kept, which is why the line end is written
    // last.
    if (!recovery->damagedCopyPath.isEmpty())
        _errors
            << QStringLiteral(" The file as found was kept as %1.").arg(recovery->damagedCopyPath);
    _errors << Qt::endl;
}

} // namespace pendrel::cli
