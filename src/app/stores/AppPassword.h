#pragma once
// The app password that guards the screens: kept in the preference store as a
// password container sealed under the configured pass phrase. Failures come
// back as texts to show; nothing here throws.

#include <QString>
#include <optional>

namespace pendrel::app {

class PreferenceStore;

class AppPassword {
public:
    static inline const QString preferenceKey = QStringLiteral("AUTH_PASSWORD");

    AppPassword(PreferenceStore &preferences, QString passphrase);

    // An empty or absent stored value means no password.
    bool isSet() const;

    // True only when a stored password opens and equals `password` exactly; a
    // stored value that cannot be opened matches nothing.
    bool check(const QString &password) const;

    // Stores `password`, replacing any stored one. Returns the error text when
    // it cannot be sealed or the preference file cannot be written; the stored
    // value is then left as it was.
    [[nodiscard]] std::optional<QString> set(const QString &password);

    // Stores `newPassword` when `oldPassword` matches the stored one. Returns
    // the error text otherwise; the stored value is then left as it was.
    [[nodiscard]] std::optional<QString> change(const QString &oldPassword,
                                                const QString &newPassword);

private:
    QString stored() const;

    PreferenceStore &_preferences;
    QString _passphrase;
};

} // namespace pendrel::app
