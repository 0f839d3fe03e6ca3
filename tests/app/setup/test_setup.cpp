/*
 * Drives the set-up form through its widgets and checks the stored record, the messages and the
 * route that is left on top. The fixture sets a fake clock, then pushes /home and /setup on a
 * visible navigator, so a test starts on a new form at a known time. Text goes in by object name,
 * save() presses the real button, and the outcome is read back through error(), toast() and
 * stored(). A save that passes returns to /home, where page() gives null, so a test must push
 * /setup again before it touches the form.
 */
#include "FakeServices.h"
#include "TestStore.h"

#include "components/OTPCollectionComponent.h"
#include "pages/HomePage.h"
#include "pages/SetUpPage.h"
#include "routes/AppPages.h"
#include "stores/AppStore.h"
#include "widgets/Navigator.h"
#include "widgets/SegmentedSelector.h"
#include "widgets/ToastQueue.h"
#include "widgets/VirtualCardGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// The RFC 4226 / 6238 SHA-1 secret, "12345678901234567890" in Base32.
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

class SetUpForm : public ::testing::Test {
protected:
    // The clock is set before the screens are built, and the navigator is shown because shown()
    // relies on isVisible(), which is false for children of a hidden window. A width of 1200 is in
    // the desktop range, so the heading is visible at the start.
    void SetUp() override
    {
        // RFC 6238's test time 2000000000 s, so the first codes are known.
        env.time->advance(2'000'000'000'000 - env.time->nowMillis());
        navigator.resize(1200, 800);
        navigator.show();
        navigator.push(QStringLiteral("/home"));
        navigator.push(QStringLiteral("/setup"));
        QCoreApplication::processEvents();
    }

    // Null when the page on top is of another class, as after a save that passed; the helpers
    // below use the result without checking it.
    SetUpPage *page() const { return qobject_cast<SetUpPage *>(navigator.currentPage()); }
    QLineEdit *edit(const char *name) const
    {
        // The search goes by object name and finds hidden fields too, so a test can read the
        // counter while the time-based type is chosen.
        return page()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    bool shown(const char *name) const
    {
        // The row around an edit is a FormField named after it, so "period" leads to
        // "periodField".
        return page()
            ->findChild<FormField *>(QString::fromLatin1(name) + QStringLiteral("Field"))
            ->isVisible();
    }
    QString error(const char *name) const
    {
        return page()
            ->findChild<FormField *>(QString::fromLatin1(name) + QStringLiteral("Field"))
            ->errorText();
    }
    // Sends the text one key at a time to what the field already holds; it does not clear the
    // field first.
    void type(const char *name, const QString &text) { QTest::keyClicks(edit(name), text); }
    void replace(const char *name, const QString &text)
    {
        // Select and Backspace empty the field even when the new text is empty, since type() then
        // sends no keys at all.
        edit(name)->selectAll();
        QTest::keyClick(edit(name), Qt::Key_Backspace);
        type(name, text);
    }
    void choose(const char *type)
    {
        // The segments are named by a prefix plus the type, so "hotp" gives "otpTypeSegmenthotp".
        page()
            ->findChild<QPushButton *>(QStringLiteral("otpTypeSegment") + QString::fromLatin1(type))
            ->click();
    }
    void save() { page()->findChild<QPushButton *>(QStringLiteral("saveButton"))->click(); }
    QString toast() const { return ToastQueue::instance().currentMessage(); }
    std::vector<OTPCollectionPtr> stored() const { return store.box().values(); }

    // Members are destroyed in reverse order, so the navigator and its screens go before the
    // store, and the store before the environment. Keep this order when adding members.
    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
};

} // namespace

// Only the account name and the secret are typed here; the other values in the record come from
// the form's defaults, and the issuer stays empty without blocking the save.
TEST_F(SetUpForm, DefaultsGiveASixDigitTimeBasedSha1Account)
{
    EXPECT_EQ(page()->selectedType(), QStringLiteral("totp"));
    EXPECT_EQ(edit("period")->text(), QStringLiteral("30"));
    EXPECT_EQ(edit("counter")->text(), QStringLiteral("0"));
    EXPECT_EQ(edit("digits")->text(), QStringLiteral("6"));
    EXPECT_EQ(page()->findChild<QComboBox *>(QStringLiteral("algorithm"))->currentText(),
              QStringLiteral("SHA1"));
    EXPECT_TRUE(edit("accountName")->hasFocus());

    type("accountName", QStringLiteral("alice@example.com"));
    type("secretKey", rfcSecret);
    save();

    ASSERT_EQ(stored().size(), 1u);
    // The vector from stored() is gone at the end of this statement, so the reference relies on
    // another holder keeping the record alive.
    const OTPCollection &record = *stored().front();
    EXPECT_EQ(record.otpType, QStringLiteral("totp"));
    EXPECT_EQ(record.accountName, QStringLiteral("alice@example.com"));
    EXPECT_EQ(record.issuerName, QString());
    EXPECT_EQ(record.secretKey, rfcSecret);
    EXPECT_EQ(record.periodSeconds, 30);
    EXPECT_EQ(record.currentCounter, 0);
    EXPECT_EQ(record.otpLength, 6);
    EXPECT_EQ(record.algorithm, QStringLiteral("SHA1"));
    EXPECT_TRUE(record.isActive);
    // The first number is in microseconds: the clock's 2,000,000,000,000 ms times 1000.
    EXPECT_EQ(record.createdAt, (DateTime{2'000'000'000'000'000, false}));
    // RFC 6238 gives 69279037 at 2000000000 s; six digits keep the last six.
    EXPECT_EQ(record.otpValue, QStringLiteral("279037"));

    // The set-up route has been taken off the stack, which leaves the /home below it as the only
    // entry.
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(toast(), QStringLiteral("Your setup has been saved successfully."));
}

TEST_F(SetUpForm, FieldsAreCheckedOnlyOnSave)
{
    // With digits at 7, the period empty and the two required texts untouched, one save meets both
    // kinds of failure: missing and invalid.
    replace("digits", QStringLiteral("7"));
    replace("period", QString());
    EXPECT_EQ(error("digits"), QString());
    EXPECT_EQ(error("period"), QString());

    save();
    EXPECT_EQ(error("accountName"), QStringLiteral("Account name is required"));
    EXPECT_EQ(error("secretKey"), QStringLiteral("Secret key is required"));
    EXPECT_EQ(error("period"), QStringLiteral("Period seconds is required"));
    EXPECT_EQ(error("digits"), QStringLiteral("Digits is invalid"));
    // The issuer is empty as well but optional, so it gets no message.
    EXPECT_EQ(error("issuer"), QString());
    EXPECT_EQ(toast(), QStringLiteral("Form fields are required"));
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/setup"));
    EXPECT_EQ(edit("digits")->text(), QStringLiteral("7"));

    // Typing neither clears nor adds messages; the next save does.
    type("accountName", QStringLiteral(" "));
    replace("digits", QString());
    EXPECT_EQ(error("accountName"), QStringLiteral("Account name is required"));
    EXPECT_EQ(error("digits"), QStringLiteral("Digits is invalid"));
    // The secret is still empty, so this save fails too and the form stays open for its messages
    // to be read.
    save();
    EXPECT_EQ(error("accountName"), QString()); // a space counts as filled in
    EXPECT_EQ(error("digits"), QStringLiteral("Digits is required"));
}

// Tests the limits from both sides: 1025 characters are one too many for the name and the issuer,
// 1024 pass, and 4097 are one too many for the secret. Setting the text directly avoids thousands
// of simulated keys.
TEST_F(SetUpForm, TextsPastTheirLimitsAreRefusedByName)
{
    edit("accountName")->setText(QString(1025, QLatin1Char('n')));
    edit("issuer")->setText(QString(1025, QLatin1Char('i')));
    edit("secretKey")->setText(QString(4097, QLatin1Char('A')));
    save();
    EXPECT_EQ(error("accountName"), QStringLiteral("Account name is longer than 1024 characters"));
    EXPECT_EQ(error("issuer"), QStringLiteral("Issuer is longer than 1024 characters"));
    EXPECT_EQ(error("secretKey"), QStringLiteral("Secret key is longer than 4096 characters"));
    EXPECT_TRUE(stored().empty());

    edit("accountName")->setText(QString(1024, QLatin1Char('n')));
    edit("issuer")->setText(QString(1024, QLatin1Char('i')));
    edit("secretKey")->setText(rfcSecret);
    save();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front()->accountName.size(), 1024);
}

TEST_F(SetUpForm, OnlySixAndEightDigitsPass)
{
    type("accountName", QStringLiteral("a"));
    type("secretKey", rfcSecret);
    // The check goes by the number and not by its spelling, so leading zeros pass: "06" counts as
    // 6. The longest invalid entry is 2^64 + 6, which would wrap round to a valid 6 in unsigned
    // 64-bit arithmetic.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("7"), QStringLiteral("Digits is invalid")},
        {QStringLiteral("0"), QStringLiteral("Digits is invalid")},
        {QStringLiteral("60"), QStringLiteral("Digits is invalid")},
        // Past the 64-bit range: no overflow, just not 6 or 8.
        {QStringLiteral("18446744073709551622"), QStringLiteral("Digits is invalid")},
        {QStringLiteral("06"), QString()},
        {QStringLiteral("000000000000000000000008"), QString()},
    };
    for (const auto &[digits, message] : cases) {
        SCOPED_TRACE(digits.toStdString());
        replace("digits", digits);
        // Keep the screen: a passing save would leave it, so probe with an
        // account name left empty.
        replace("accountName", QString());
        save();
        EXPECT_EQ(error("digits"), message);
    }
    // With the name filled in again the save can go through, and "08" is stored as the number 8.
    // The code then keeps all eight digits of the RFC value instead of the last six.
    replace("accountName", QStringLiteral("a"));
    replace("digits", QStringLiteral("08"));
    save();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front()->otpLength, 8);
    EXPECT_EQ(stored().front()->otpValue, QStringLiteral("69279037"));
}

// Changing the type only hides a row and keeps its text: 45 survives the switch to hotp and back,
// and is stored in the counter-based record too.
TEST_F(SetUpForm, CounterBasedAccountKeepsThePeriodText)
{
    replace("period", QStringLiteral("45"));
    choose("hotp");
    EXPECT_EQ(page()->selectedType(), QStringLiteral("hotp"));
    EXPECT_FALSE(shown("period"));
    EXPECT_TRUE(shown("counter"));

    choose("totp");
    EXPECT_TRUE(shown("period"));
    EXPECT_FALSE(shown("counter"));
    EXPECT_EQ(edit("period")->text(), QStringLiteral("45"));

    choose("hotp");
    replace("counter", QStringLiteral("5"));
    type("accountName", QStringLiteral("counter account"));
    type("secretKey", rfcSecret);
    page()
        ->findChild<QComboBox *>(QStringLiteral("algorithm"))
        ->setCurrentText(QStringLiteral("SHA1"));
    save();

    ASSERT_EQ(stored().size(), 1u);
    const OTPCollection &record = *stored().front();
    EXPECT_EQ(record.otpType, QStringLiteral("hotp"));
    EXPECT_EQ(record.periodSeconds, 45);
    // The counter is stored as typed, and the first code is made from that same value: 5 in, 5
    // stored, and the code for 5 shown.
    EXPECT_EQ(record.currentCounter, 5);
    EXPECT_EQ(record.otpValue, QStringLiteral("254676")); // RFC 4226, counter 5
}

TEST_F(SetUpForm, HiddenFieldsAreNotChecked)
{
    // An empty period behind a counter-based account reads as 0.
    replace("period", QString());
    choose("hotp");
    type("accountName", QStringLiteral("a"));
    type("secretKey", rfcSecret);
    save();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front()->periodSeconds, 0);

    // A counter too large to read, behind a time-based account, is kept as 0.
    navigator.push(QStringLiteral("/setup"));
    choose("hotp");
    // This is above the signed 64-bit maximum of 9223372036854775807. With the counter row visible
    // it would block the save; hidden again by the switch to totp, it does not.
    replace("counter", QStringLiteral("99999999999999999999"));
    choose("totp");
    type("accountName", QStringLiteral("b"));
    type("secretKey", QStringLiteral("OTHER"));
    save();
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored().back()->otpType, QStringLiteral("totp"));
    EXPECT_EQ(stored().back()->currentCounter, 0);
}

// Two limits apply in turn. The form refuses 2^63, one past the signed 64-bit maximum; 2^63 - 1
// passes the form but is refused by the store; 2^53 passes both and is saved exactly.
TEST_F(SetUpForm, CounterPastTheIntegerRangeIsRefused)
{
    choose("hotp");
    type("accountName", QStringLiteral("a"));
    type("secretKey", rfcSecret);
    replace("counter", QStringLiteral("9223372036854775808"));
    save();
    EXPECT_EQ(error("counter"), QStringLiteral("counter value is too large"));
    EXPECT_TRUE(stored().empty());

    // Within the form's range but past what the store keeps exactly (2^53):
    // the store refuses the add, the screen shows why and stays.
    replace("counter", QStringLiteral("9223372036854775807"));
    // Messages wait in a queue behind the one being shown, so the earlier one has to go before
    // toast() can return the store's.
    ToastQueue::instance().clear();
    save();
    EXPECT_EQ(error("counter"), QString());
    EXPECT_TRUE(toast().contains(QStringLiteral("too large")));
    EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/setup"));

    replace("counter", QStringLiteral("9007199254740992"));
    save();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front()->currentCounter, qint64(1) << 53);
}

// Letters, signs and spaces are dropped as the text goes in, and what remains is cut to the
// field's length: "a1b2c3" leaves 1, 2 and 3, of which the period keeps "12".
TEST_F(SetUpForm, NumberFieldsDropEverythingButDigits)
{
    replace("period", QStringLiteral("a1b2c3"));
    EXPECT_EQ(edit("period")->text(), QStringLiteral("12")); // at most two digits
    replace("digits", QStringLiteral("8 digits"));
    EXPECT_EQ(edit("digits")->text(), QStringLiteral("8"));
    choose("hotp");
    edit("counter")->clear();
    // insert() brings the text in as one piece, as a paste would, so the filter is tested beyond
    // single keys. The minus, the spaces and the Arabic-Indic three are dropped, as only ASCII
    // digits pass. The 25 digits that remain are far past 64 bits, which is left for the save to
    // judge.
    edit("counter")->insert(QStringLiteral("-1 ٣ 123456789012345678901234"));
    EXPECT_EQ(edit("counter")->text(), QStringLiteral("1123456789012345678901234"));
}

// A zero is not empty, so the form raises no field error; the failure comes later, while the code
// is made, and appears as a toast without the exception's name in front. Nothing is stored and the
// form stays open.
TEST_F(SetUpForm, PeriodOfZeroEndsInTheGeneratorsMessage)
{
    type("accountName", QStringLiteral("a"));
    type("secretKey", rfcSecret);
    for (const QString &period : {QStringLiteral("0"), QStringLiteral("00")}) {
        replace("period", period);
        save();
        EXPECT_EQ(error("period"), QString());
        EXPECT_FALSE(toast().isEmpty());
        EXPECT_FALSE(toast().contains(QStringLiteral("FormatException:")));
        EXPECT_EQ(ToastQueue::instance().currentKind(), ToastQueue::Kind::Error);
        EXPECT_TRUE(stored().empty());
        EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/setup"));
        // Empties the queue so that the second round reads its own message and not the one left
        // from "0".
        ToastQueue::instance().clear();
    }
}

// The secret is not checked for Base32, and spaces around the issuer are kept. Even this secret
// yields a code of six digits.
TEST_F(SetUpForm, AnySecretIsSavedAsTyped)
{
    edit("accountName")->insert(QStringLiteral("Ünïcode näme"));
    type("issuer", QStringLiteral(" Bank "));
    type("secretKey", QStringLiteral("not Base32: 1890!"));
    page()
        ->findChild<QComboBox *>(QStringLiteral("algorithm"))
        ->setCurrentText(QStringLiteral("SHA512"));
    save();
    ASSERT_EQ(stored().size(), 1u);
    const OTPCollection &record = *stored().front();
    EXPECT_EQ(record.secretKey, QStringLiteral("not Base32: 1890!"));
    EXPECT_EQ(record.accountName, QStringLiteral("Ünïcode näme"));
    EXPECT_EQ(record.issuerName, QStringLiteral(" Bank "));
    EXPECT_EQ(record.algorithm, QStringLiteral("SHA512"));
    EXPECT_EQ(record.otpValue.size(), 6);
}

TEST_F(SetUpForm, HeadingOnlyAtDesktopWidthAndBackLeavesWithoutSaving)
{
    auto *heading = page()->findChild<QLabel *>(QStringLiteral("setupHeading"));
    EXPECT_TRUE(heading->isVisible());
    // 999 is one pixel below the desktop width of 1000, so the heading gives way to the app bar.
    navigator.resize(999, 800);
    EXPECT_FALSE(heading->isVisible());
    EXPECT_TRUE(page()->findChild<QWidget *>(QStringLiteral("appBar"))->isVisible());

    type("accountName", QStringLiteral("a"));
    type("secretKey", rfcSecret);
    page()
        ->findChild<QWidget *>(QStringLiteral("appBar"))
        ->findChild<QAbstractButton *>(QStringLiteral("backButton"))
        ->click();
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_TRUE(stored().empty());
}

TEST_F(SetUpForm, TheNewAccountsCardIsFirstAndConsumesTheMark)
{
    // Added straight to the store, past the form, so this record does not get the mark that a save
    // from the form leaves in AppStore.
    store.add({OTPCollection::create(
        {.accountName = QStringLiteral("older"), .secretKey = QStringLiteral("OLDER")})});
    type("accountName", QStringLiteral("newest"));
    type("secretKey", rfcSecret);
    save();
    // Lets pending events run so that the home page has its cards before they are read.
    QCoreApplication::processEvents();

    auto *home = qobject_cast<HomePage *>(navigator.currentPage());
    ASSERT_TRUE(home);
    const std::vector<QWidget *> cards = home->grid()->liveCards();
    ASSERT_EQ(cards.size(), 2u);
    auto *first = qobject_cast<OTPCollectionComponent *>(cards.front());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state().record()->accountName, QStringLiteral("newest"));
    EXPECT_EQ(AppStore::instance().lastOTPUpdatedId(), std::nullopt);
    // The mark made this card count down the code's real time left: 10 s of
    // the 30-second step that holds 2000000000 s.
    EXPECT_EQ(first->state().countdownSeconds(), 10);
    EXPECT_EQ(qobject_cast<OTPCollectionComponent *>(cards.back())->state().countdownSeconds(), 0);
    // The code may be drawn with spaces between groups of digits, so these are removed before the
    // comparison.
    bool codeShown = false;
    for (QLabel *label : first->findChildren<QLabel *>())
        codeShown |= label->text().remove(QLatin1Char(' ')) == QStringLiteral("279037");
    EXPECT_TRUE(codeShown);
}
