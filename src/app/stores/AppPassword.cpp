/*
 * Keeps the password as a sealed container: set() seals and stores it, check() opens the stored
 * one and compares, and change() calls set() once check() has accepted the old password.
 */
#include "stores/AppPassword.h"

#include "common/Errors.h"
#include "container/RNCryptor.h"
#include "platform/Services.h"

namespace pendrel::app {

AppPassword::AppPassword(PreferenceStore &preferences, QString passphrase)
    : _preferences(preferences), _passphrase(std::move(passphrase))
{
}

QString AppPassword::stored() const
{
    return _preferences.getString(preferenceKey, QString());
}

bool AppPassword::isSet() const
{
    return !stored().isEmpty();
}

bool AppPassword::check(const QString &password) const
{
    const QString container = stored();
    // With nothing stored no entry matches, not even an empty one, so change() cannot set a first
    // password; that takes set().
    if (container.isEmpty())
        return false;
    try {
        const std::optional<QString> opened = RNCryptor::decrypt(_passphrase, container);
        // An empty result counts as a mismatch too, and is tested before it is dereferenced.
        return opened && *opened == password;
    } catch (const PendrelError &) {
        // Text that is not a container at all counts as a mismatch.
        return false;
    }
}

std::optional<QString> AppPassword::set(const QString &password)
{
    QString container;
    try {
        // Sealing comes before the store is touched, so a failure here leaves the old container in
        // place.
        container = RNCryptor::encrypt(_passphrase, password);
    } catch (const PendrelError &error) {
        return error.message();
    }
    if (const std::optional<QString> error = _preferences.setString(preferenceKey, container))
        return QStringLiteral("The app password could not be saved. %1").arg(*error);
    return std::nullopt;
}

std::optional<QString> AppPassword::change(const QString &oldPassword, const QString &newPassword)
{
    if (!check(oldPassword))
        return QStringLiteral("Password is incorrect.");
    return set(newPassword);
}

} // namespace pendrel::app
