// The app password over fake preferences: set, check, change, the empty
// state, stored values that do not open, and writes that fail; and over a
// real vault in both modes: the login, the change, and the switches between
// the modes that move the password out of the preferences and back.

#include "FakeServices.h"
#include "TestStore.h"

#include "auth/AppPassword.h"
#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "container/RNCryptor.h"
#include "vault/AccountVault.h"

#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;
using pendrel::AccountVault;
using pendrel::OTPCollection;
using pendrel::RNCryptor;

namespace {

// Shared by both fixtures, so the tests can open stored values, or make their own, without going
// through AppPassword.
const QString passphrase = QStringLiteral("pendrel@app");

// No vault is passed to the password here, so these tests cover the preferences alone.
class Password : public ::testing::Test {
protected:
    // The raw stored text. A missing key also reads as an empty string, so this cannot tell absent
    // from empty.
    QString stored() const { return preferences.values.value(AppPassword::preferenceKey); }

    FakePreferences preferences;
    AppPassword password{preferences, passphrase};
};

} // namespace

TEST_F(Password, AbsentOrEmptyValueMeansNotSet)
{
    // The first round leaves the key out, the second stores an empty value; both must behave
    // alike.
    for (const bool emptyStored : {false, true}) {
        SCOPED_TRACE(emptyStored ? "empty value" : "no value");
        if (emptyStored)
            preferences.values[AppPassword::preferenceKey] = QString();
        EXPECT_FALSE(password.isSet());
        // An empty entry must not match the empty state, or anyone could log in or change the
        // password before one is set.
        EXPECT_FALSE(password.check(QString()));
        EXPECT_EQ(password.change(QString(), QStringLiteral("new")),
                  QStringLiteral("Password is incorrect."));
        EXPECT_FALSE(password.isSet());
    }
}

TEST_F(Password, SetStoresAContainerThatOnlyTheExactTextOpens)
{
    EXPECT_EQ(password.set(QStringLiteral("Secret pass")), std::nullopt);
    EXPECT_TRUE(password.isSet());
    // Decrypting the stored text directly shows what was written, independently of check().
    EXPECT_EQ(RNCryptor::decrypt(passphrase, stored()), QStringLiteral("Secret pass"));
    EXPECT_TRUE(password.check(QStringLiteral("Secret pass")));
    // These differ in case, by a trailing space, by being only a beginning, and by being empty, so
    // a comparison that folds, trims or matches prefixes would fail.
    for (const QString &wrong : {QStringLiteral("secret pass"), QStringLiteral("Secret pass "),
                                 QStringLiteral("Secret"), QString()})
        EXPECT_FALSE(password.check(wrong)) << wrong.toStdString();

    // Fresh salts every time: the same password never gives the same text.
    const QString first = stored();
    EXPECT_EQ(password.set(QStringLiteral("Secret pass")), std::nullopt);
    EXPECT_NE(stored(), first);
}

TEST_F(Password, ChangeNeedsTheStoredPassword)
{
    ASSERT_EQ(password.set(QStringLiteral("old")), std::nullopt);
    const QString before = stored();

    EXPECT_EQ(password.change(QStringLiteral("Old"), QStringLiteral("new")),
              QStringLiteral("Password is incorrect."));
    // Since every save gives new text, equal text shows that nothing was written at all, not
    // merely that the old password still works.
    EXPECT_EQ(stored(), before);

    EXPECT_EQ(password.change(QStringLiteral("old"), QStringLiteral("new")), std::nullopt);
    EXPECT_TRUE(password.check(QStringLiteral("new")));
    EXPECT_FALSE(password.check(QStringLiteral("old")));
}

TEST_F(Password, StoredValuesThatDoNotOpenMatchNothingAndBlockChange)
{
    const QString valid = RNCryptor::encrypt(passphrase, QStringLiteral("pw"));
    QString flipped = valid;
    // Swapping one letter for another keeps the Base64 readable but alters the data: character 40
    // carries the top six bits of byte 30. The choice between A and B makes sure the character
    // really changes.
    flipped[40] = flipped[40] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString &damaged :
         {RNCryptor::encrypt(QStringLiteral("other@words"), QStringLiteral("pw")), flipped,
          QStringLiteral("not base64 at all!"), QStringLiteral("AwE="), QStringLiteral("BAE=")}) {
        SCOPED_TRACE(damaged.toStdString());
        preferences.values[AppPassword::preferenceKey] = damaged;
        // A value that cannot be opened still counts as a password being set, so damage is not
        // mistaken for the state before the first password.
        EXPECT_TRUE(password.isSet());
        EXPECT_FALSE(password.check(QStringLiteral("pw")));
        EXPECT_EQ(password.change(QStringLiteral("pw"), QStringLiteral("new")),
                  QStringLiteral("Password is incorrect."));
        // The refused change must not overwrite the damaged value either.
        EXPECT_EQ(stored(), damaged);
    }
}

TEST_F(Password, AFailedWriteIsToldAndKeepsTheStoredPassword)
{
    const QString writeError =
        QStringLiteral("Could not write /config/preferences.ini: No space left on device");
    const QString told = QStringLiteral("The app password could not be saved. ") + writeError;

    // The failure is spent on a single write: the next set() below succeeds without any reset.
    preferences.failNextWrite = writeError;
    EXPECT_EQ(password.set(QStringLiteral("first")), told);
    EXPECT_FALSE(password.isSet());

    ASSERT_EQ(password.set(QStringLiteral("old")), std::nullopt);
    const QString before = stored();
    preferences.failNextWrite = writeError;
    EXPECT_EQ(password.change(QStringLiteral("old"), QStringLiteral("new")), told);
    EXPECT_EQ(stored(), before);
    // The outcome is also checked through the password object, so it cannot have taken on the new
    // password when the write failed.
    EXPECT_TRUE(password.check(QStringLiteral("old")));
    EXPECT_FALSE(password.check(QStringLiteral("new")));
}

namespace {

const QString appPassword = QStringLiteral("correct horse");
const QString writeError = QStringLiteral("Could not write /config/preferences.ini: Disk full");

// The app password over the app's vault with one account in it, plain mode
// at first.
class VaultPassword : public ::testing::Test {
protected:
    // Plain mode accepts set(), which stores the password in the preferences. The checks are
    // EXPECT because a fatal assertion returns from its function, which gtest does not support in
    // a constructor.
    VaultPassword()
    {
        EXPECT_EQ(password.set(appPassword), std::nullopt);
        store.add({OTPCollection::create({.accountName = QStringLiteral("alice@example.com"),
                                          .otpValue = QStringLiteral("000000"),
                                          .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV")})});
    }

    // Vault mode, locked, as a start in that mode finds it.
    void encryptAndRestart()
    {
        // Reopening after the switch is what locks the vault, so the caller has to log in before
        // reading accounts. A failed assertion here leaves only this helper, and the calling test
        // runs on.
        ASSERT_EQ(password.turnOnEncryption(appPassword), std::nullopt);
        store.reopen();
        ASSERT_TRUE(store.vault().isLocked());
    }

    QString stored() const { return preferences.values.value(AppPassword::preferenceKey); }

    FakePreferences preferences;
    TestStore store;
    // Declared last because it is given both the preferences and the vault's address. That address
    // is passed once, so the tests rely on the vault staying in place when the store is reopened.
    AppPassword password{preferences, passphrase, &store.vault()};
};

} // namespace

TEST_F(VaultPassword, TheLoginOpensOnlyWithTheRightPasswordInEitherMode)
{
    // Plain mode has to come first: the second round encrypts the same store and nothing turns it
    // back.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "vault mode" : "plain mode");
        if (encrypted)
            encryptAndRestart();
        EXPECT_EQ(password.encrypted(), encrypted);
        EXPECT_TRUE(password.isSet());
        for (const QString &wrong :
             {appPassword.toUpper(), appPassword + QLatin1Char(' '), QString()}) {
            EXPECT_EQ(password.logIn(wrong), QStringLiteral("Password is incorrect."));
            // A wrong password changes nothing in either mode: the plain box stays open, the
            // encrypted one stays sealed.
            EXPECT_EQ(store.box().isSealed(), encrypted);
        }
        EXPECT_EQ(password.logIn(appPassword), std::nullopt);
        EXPECT_FALSE(store.box().isSealed());
        ASSERT_EQ(store.box().size(), 1);
        // Reading the secret back shows that the contents really are available, beyond the box
        // merely reporting itself open.
        EXPECT_EQ(store.box().values().front()->secretKey, QStringLiteral("JBFHX9CSUMMI2IFV"));
    }
    // Vault mode stored no password, and registering one is refused.
    EXPECT_EQ(stored(), QString());
    // Only the presence of an error is checked, not its wording.
    EXPECT_TRUE(password.set(QStringLiteral("other")).has_value());
    EXPECT_EQ(stored(), QString());
}

// Each direction is tried with a wrong password first, which must leave both the mode and the
// stored text as they were.
TEST_F(VaultPassword, TurningEncryptionOnAndOffMovesThePassword)
{
    const QString plainStored = stored();
    EXPECT_EQ(password.turnOnEncryption(QStringLiteral("wrong")),
              QStringLiteral("Password is incorrect."));
    EXPECT_FALSE(password.encrypted());
    EXPECT_EQ(stored(), plainStored);

    EXPECT_EQ(password.turnOnEncryption(appPassword), std::nullopt);
    EXPECT_TRUE(password.encrypted());
    EXPECT_EQ(stored(), QString());
    // With nothing left in the preferences, the check has to be answered by the vault.
    EXPECT_TRUE(password.check(appPassword));
    EXPECT_FALSE(password.check(QStringLiteral("wrong")));

    EXPECT_EQ(password.turnOffEncryption(QStringLiteral("wrong")),
              QStringLiteral("Password is incorrect."));
    EXPECT_TRUE(password.encrypted());
    EXPECT_EQ(stored(), QString());

    EXPECT_EQ(password.turnOffEncryption(appPassword), std::nullopt);
    EXPECT_FALSE(password.encrypted());
    // The password is back in the preferences, in the same container that set() writes.
    EXPECT_EQ(RNCryptor::decrypt(passphrase, stored()), appPassword);
    // After a fresh opening the account is there without any login, so the data itself is plain
    // again.
    EXPECT_EQ(store.reopen().size(), 1);
}

TEST_F(VaultPassword, InVaultModeTheChangeRewrapsTheKey)
{
    encryptAndRestart();
    // The restart left the vault locked, so it is opened before the change.
    ASSERT_EQ(password.logIn(appPassword), std::nullopt);
    const QString fresh = QStringLiteral("new password");
    EXPECT_EQ(password.change(QStringLiteral("wrong"), fresh),
              QStringLiteral("Password is incorrect."));
    EXPECT_EQ(password.change(appPassword, fresh), std::nullopt);
    EXPECT_EQ(stored(), QString());

    // Reopening drops the unlocked state, so the logins below test what was saved: the old
    // password is refused, the new one opens the vault, and the account is still in it.
    store.reopen();
    EXPECT_EQ(password.logIn(appPassword), QStringLiteral("Password is incorrect."));
    EXPECT_EQ(password.logIn(fresh), std::nullopt);
    EXPECT_EQ(store.box().size(), 1);
}

TEST_F(VaultPassword, APreferenceThatCannotBeWrittenLeavesNoPasswordBesideTheVault)
{
    // Turning on: vault mode stands, the password could not go, and says so;
    // the next start removes it.
    preferences.failNextWrite = writeError;
    EXPECT_EQ(password.turnOnEncryption(appPassword),
              QStringLiteral("Encryption is on, but the stored app password could not be "
                             "removed. ") +
                  writeError);
    // An error was returned, yet the mode did change; a caller cannot take every message as a sign
    // that nothing happened.
    EXPECT_TRUE(password.encrypted());
    EXPECT_NE(stored(), QString());
    // The simulated failure was used up by the first attempt, so this removal goes through.
    EXPECT_EQ(password.dropLeftover(), std::nullopt);
    EXPECT_EQ(stored(), QString());

    // Turning off: plain mode needs the password stored, so nothing changes.
    preferences.failNextWrite = writeError;
    EXPECT_EQ(password.turnOffEncryption(appPassword),
              QStringLiteral("The app password could not be saved. ") + writeError);
    EXPECT_TRUE(password.encrypted());
    EXPECT_EQ(stored(), QString());
    // A fresh opening shows that the saved vault, too, is still encrypted under the same password
    // with its account intact.
    store.reopen();
    EXPECT_EQ(password.logIn(appPassword), std::nullopt);
    EXPECT_EQ(store.box().size(), 1);
}
