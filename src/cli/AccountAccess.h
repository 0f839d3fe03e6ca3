#pragma once
// Opening Pendrel's accounts for one command, with the app's folders,
// preferences and settings, behind the app password. Writing takes the
// store's lock as the app does, so it fails while the app runs; reading
// does not.

#include "PasswordInput.h"
#include "collections/OTPCollection.h"
#include "config/AppSettings.h"
#include "config/IniPreferenceStore.h"
#include "store/StoreLayer.h"
#include "vault/AccountSnapshot.h"

#include <QTextStream>
#include <memory>
#include <vector>

namespace pendrel {
class AccountBox;
class AccountVault;
} // namespace pendrel

namespace pendrel::cli {

class AccountAccess {
public:
    static inline const QString storeName = QStringLiteral("otp_collection");
    static inline const QString runningMessage =
        QStringLiteral("Pendrel is running; close it to change accounts from the command line.");
    static inline const QString noPasswordMessage =
        QStringLiteral("No app password is set yet. Start Pendrel and set one first.");

    // Store notices and warnings go to `errors`.
    AccountAccess(PasswordInput &passwords, QTextStream &errors);
    ~AccountAccess();
    AccountAccess(const AccountAccess &) = delete;
    AccountAccess &operator=(const AccountAccess &) = delete;

    // Every account as the files hold them now, read after the app password
    // is checked, without the store's lock and without repairing anything,
    // so it works while the app runs. Sets `damaged` when part of the store
    // could not be read (a warning is printed). Throws CliError, or what
    // readAccountSnapshot throws.
    std::vector<OTPCollectionPtr> read(bool &damaged);

    // The store, locked and opened after the app password is checked.
    // Throws CliError, with runningMessage while the app holds the lock.
    AccountBox &openForWriting();

private:
    Password takeAppPassword();
    std::optional<AccountSnapshot> readSnapshot(const QString &password) const;
    void reportRecovery(AccountBox &box);

    PasswordInput &_passwords;
    QTextStream &_errors;
    IniPreferenceStore _preferences;
    AppSettings _settings;
    StoreLayer _stores;
    std::unique_ptr<AccountVault> _vault;
    // Kept once asked, so a command that reads and then writes asks once.
    std::optional<Password> _password;
};

} // namespace pendrel::cli
