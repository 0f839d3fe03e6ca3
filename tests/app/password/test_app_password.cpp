// The app password over fake preferences: set, check, change, the empty
// state, stored values that do not open, and writes that fail.

#include "FakeServices.h"

#include "container/RNCryptor.h"
#include "stores/AppPassword.h"

#include <gtest/gtest.h>

using namespace pendrel::app;
using namespace pendrel::test;
using pendrel::RNCryptor;

namespace {

const QString passphrase = QStringLiteral("pendrel@app");

class Password : public ::testing::Test {
protected:
    QString stored() const { return preferences.values.value(AppPassword::preferenceKey); }

    FakePreferences preferences;
    AppPassword password{preferences, passphrase};
};

} // namespace

TEST_F(Password, AbsentOrEmptyValueMeansNotSet)
{
    for (const bool emptyStored : {false, true}) {
        SCOPED_TRACE(emptyStored ? "empty value" : "no value");
        if (emptyStored)
            preferences.values[AppPassword::preferenceKey] = QString();
        EXPECT_FALSE(password.isSet());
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
    EXPECT_EQ(RNCryptor::decrypt(passphrase, stored()), QStringLiteral("Secret pass"));
    EXPECT_TRUE(password.check(QStringLiteral("Secret pass")));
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
    EXPECT_EQ(stored(), before);

    EXPECT_EQ(password.change(QStringLiteral("old"), QStringLiteral("new")), std::nullopt);
    EXPECT_TRUE(password.check(QStringLiteral("new")));
    EXPECT_FALSE(password.check(QStringLiteral("old")));
}

TEST_F(Password, StoredValuesThatDoNotOpenMatchNothingAndBlockChange)
{
    const QString valid = RNCryptor::encrypt(passphrase, QStringLiteral("pw"));
    QString flipped = valid;
    flipped[40] = flipped[40] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString &damaged :
         {RNCryptor::encrypt(QStringLiteral("other@words"), QStringLiteral("pw")), flipped,
          QStringLiteral("not base64 at all!"), QStringLiteral("AwE="), QStringLiteral("BAE=")}) {
        SCOPED_TRACE(damaged.toStdString());
        preferences.values[AppPassword::preferenceKey] = damaged;
        EXPECT_TRUE(password.isSet());
        EXPECT_FALSE(password.check(QStringLiteral("pw")));
        EXPECT_EQ(password.change(QStringLiteral("pw"), QStringLiteral("new")),
                  QStringLiteral("Password is incorrect."));
        EXPECT_EQ(stored(), damaged);
    }
}

TEST_F(Password, AFailedWriteIsToldAndKeepsTheStoredPassword)
{
    const QString writeError =
        QStringLiteral("Could not write /config/preferences.ini: No space left on device");
    const QString told = QStringLiteral("The app password could not be saved. ") + writeError;

    preferences.failNextWrite = writeError;
    EXPECT_EQ(password.set(QStringLiteral("first")), told);
    EXPECT_FALSE(password.isSet());

    ASSERT_EQ(password.set(QStringLiteral("old")), std::nullopt);
    const QString before = stored();
    preferences.failNextWrite = writeError;
    EXPECT_EQ(password.change(QStringLiteral("old"), QStringLiteral("new")), told);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(password.check(QStringLiteral("old")));
    EXPECT_FALSE(password.check(QStringLiteral("new")));
}
