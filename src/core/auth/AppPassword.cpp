/*
 * Checks, sets and changes the app password in whichever mode the vault is in, which encrypted()
 * asks anew on each call. In plain mode the password is sealed with RNCryptor and kept in the
 * preference store; in vault mode the vault decides whether a password is right. Switching modes
 * stores or removes the sealed copy in a callback handed to the vault, and dropLeftover clears a
 * copy that outlived a switch. An empty optional means success, and a caught PendrelError becomes
 * the text returned.
 */
#include "auth/AppPassword.h"

#include "common/Errors.h"
#include "config/PreferenceStore.h"
#include "container/RNCryptor.h"
#include "vault/AccountVault.h"

#include <QFile>

namespace pendrel {

AppPassword::AppPassword(PreferenceStore &preferences, QString passphrase, AccountVault *vault)
    : _preferences(preferences), _passphrase(std::move(passphrase)), _vault(vault)
{
}

QString AppPassword::stored() const
{
    return _preferences.getString(preferenceKey, QString());
}

// A null vault counts as plain mode, so code behind this test may use _vault without checking it
// again.
bool AppPassword::encrypted() const
{
    return _vault && _vault->mode() == AccountVault::Mode::Vault;
}

bool AppPassword::isSet() const
{
    return encrypted() || !stored().isEmpty();
}

bool AppPassword::check(const QString &password) const
{
    if (encrypted()) {
        // Unlocked, the vault only compares; locked, checking would open it.
        if (_vault->isLocked())
            return false;
        try {
            return _vault->unlock(password);
        } catch (const PendrelError &) {
            return false;
        }
    }
    const QString container = stored();
    if (container.isEmpty())
        return false;
    // An empty result from decrypt counts as a mismatch, just as a different text does.
    try {
        const std::optional<QString> opened = RNCryptor::decrypt(_passphrase, container);
        return opened && *opened == password;
    } catch (const PendrelError &) {
        // Text that is not a container at all counts as a mismatch.
        return false;
    }
}

// A wrong password and a vault that fails to open give different texts. In plain mode with nothing
// stored every password is refused, since check() finds no container.
std::optional<QString> AppPassword::logIn(const QString &password)
{
    if (!encrypted())
        return check(password) ? std::nullopt : std::optional(incorrectMessage);
    try {
        if (!_vault->unlock(password))
            return incorrectMessage;
    } catch (const PendrelError &error) {
        return QStringLiteral("The accounts could not be opened: %1").arg(error.message());
    }
    return std::nullopt;
}

// Seals first and writes second, so a failed seal leaves the stored value alone.
std::optional<QString> AppPassword::store(const QString &password)
{
    QString container;
    try {
        container = RNCryptor::encrypt(_passphrase, password);
    } catch (const PendrelError &error) {
        return error.message();
    }
    if (const std::optional<QString> error = _preferences.setString(preferenceKey, container))
        return QStringLiteral("The app password could not be saved. %1").arg(*error);
    return std::nullopt;
}

std::optional<QString> AppPassword::set(const QString &password)
{
    // Sealing the password into the preferences here would leave a copy beside the vault, which
    // vault mode must not have.
    if (encrypted())
        return QStringLiteral("The accounts are encrypted: change the app password instead.");
    return store(password);
}

std::optional<QString> AppPassword::change(const QString &oldPassword, const QString &newPassword)
{
    // With no password stored, check() fails, so a first password has to come through set().
    if (!encrypted()) {
        if (!check(oldPassword))
            return incorrectMessage;
        return store(newPassword);
    }
    try {
        if (!_vault->changePassword(oldPassword, newPassword))
            return incorrectMessage;
    } catch (const PendrelError &error) {
        return QStringLiteral("The app password could not be saved. %1").arg(error.message());
    }
    return std::nullopt;
}

std::optional<QString> AppPassword::turnOnEncryption(const QString &password)
{
    if (!_vault)
        return QStringLiteral("The accounts cannot be encrypted here.");
    if (encrypted())
        return QStringLiteral("Encryption is already on.");
    // Plain mode still holds here, so this compares with the stored container and keeps a mistyped
    // password from becoming the vault's.
    if (!check(password))
        return incorrectMessage;
    // Once vault mode is in force the stored password is the one thing on
    // disk that still opens the accounts; when it cannot go now, start-up
    // removes it next time.
    std::optional<QString> leftover;
    try {
        _vault->turnOn(password, [this, &leftover] {
            // Recorded outside the callback as well as thrown, so the failure is still reported
            // below if turnOn() returns normally.
            leftover = _preferences.setString(preferenceKey, QString());
            if (leftover)
                throw IoError(*leftover);
        });
    } catch (const PendrelError &error) {
        return error.message();
    }
    if (leftover)
        return QStringLiteral("Encryption is on, but the stored app password could not be "
                              "removed. %1")
            .arg(*leftover);
    return std::nullopt;
}

std::optional<QString> AppPassword::turnOffEncryption(const QString &password)
{
    if (!encrypted())
        return QStringLiteral("Encryption is already off.");
    try {
        // The throw tells the vault that the password was not stored; plain mode without it would
        // have nothing to check against.
        const bool matched = _vault->turnOff(password, [this, &password] {
            if (const std::optional<QString> error = store(password))
                throw IoError(*error);
        });
        if (!matched)
            return incorrectMessage;
    } catch (const PendrelError &error) {
        // A switch that failed after the password was stored leaves vault
        // mode in force (its key file is there): the stored copy must not
        // stay beside it.
        if (QFile::exists(_vault->keyFilePath()))
            (void)dropLeftover();
        return error.message();
    }
    return std::nullopt;
}

std::optional<QString> AppPassword::dropLeftover()
{
    // In plain mode the stored value is the live password and must stay. The test for an empty
    // value spares a needless write.
    if (!encrypted() || stored().isEmpty())
        return std::nullopt;
    return _preferences.setString(preferenceKey, QString());
}

} // namespace pendrel
