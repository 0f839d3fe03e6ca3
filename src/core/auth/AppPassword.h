#pragma once
// The app password that guards the screens, in either mode of the account
// vault. In plain mode it is kept in the preference store as a password
// container sealed under the configured pass phrase; in vault mode it is the
// key that opens the accounts and nothing of it is stored. Failures come
// back as texts to show; nothing here throws.

#include <QString>
#include <optional>

namespace pendrel {

class AccountVault;
class PreferenceStore;

class AppPassword {
public:
    static inline const QString preferenceKey = QStringLiteral("AUTH_PASSWORD");
    // The text of every refusal of a wrong password.
    static inline const QString incorrectMessage = QStringLiteral("Password is incorrect.");

    // Without a vault the password is plain mode's alone.
    AppPassword(PreferenceStore &preferences, QString passphrase, AccountVault *vault = nullptr);

    // Whether the accounts are kept encrypted under the password (vault mode).
    bool encrypted() const;

    // Vault mode always has a password; in plain mode an empty or absent
    // stored value means none.
    bool isSet() const;

    // True only when `password` is the app password exactly. In plain mode
    // a stored value that cannot be opened matches nothing; in vault mode
    // the key file decides, and nothing matches while the vault is locked
    // (logIn() opens it).
    bool check(const QString &password) const;

    // The gate's check. In vault mode it unlocks the vault, which loads the
    // accounts (the key derivation takes about 0.4 s). Returns the text to
    // show when the gate stays shut: a wrong password, or why the accounts
    // could not be opened.
    [[nodiscard]] std::optional<QString> logIn(const QString &password);

    // Registers `password` in plain mode, replacing any stored one. Returns
    // the error text when it cannot be sealed or the preference file cannot
    // be written, and in vault mode, where only change() replaces it; the
    // stored value is then left as it was.
    [[nodiscard]] std::optional<QString> set(const QString &password);

    // Replaces `oldPassword` by `newPassword`; in vault mode by wrapping the
    // vault's key anew. Returns the error text otherwise; nothing changed
    // then.
    [[nodiscard]] std::optional<QString> change(const QString &oldPassword,
                                                const QString &newPassword);

    // Plain to vault mode, given the app password: the stored password goes
    // once vault mode is in force. Returns the text to show when the password
    // is wrong or the switch fails; encrypted() then tells the mode in force.
    [[nodiscard]] std::optional<QString> turnOnEncryption(const QString &password);

    // Vault to plain mode, given the app password, which plain mode stores
    // again before it comes into force. Returns the text to show as
    // turnOnEncryption() does.
    [[nodiscard]] std::optional<QString> turnOffEncryption(const QString &password);

    // In vault mode, removes a stored password left by a switch that was cut
    // short. Returns the error text when the preference file could not be
    // written.
    [[nodiscard]] std::optional<QString> dropLeftover();

private:
    QString stored() const;
    // Seals and stores the password whatever the mode.
    std::optional<QString> store(const QString &password);

    PreferenceStore &_preferences;
    QString _passphrase;
    AccountVault *_vault;
};

} // namespace pendrel
