// The form screens from the keyboard: Escape goes back as the back button
// does, and Enter in a field submits the setup, backup and restore forms
// (but not the register form of the password gate); each form opens ready to
// be typed into.

#include "FakeServices.h"
#include "TestStore.h"

#include "auth/AppPassword.h"
#include "routes/AppPages.h"
#include "widgets/Navigator.h"
#include "widgets/ToastQueue.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::app;
using namespace pendrel::test;

namespace {

// Starts with an empty navigator, unlike a fixture that opens a screen for all its tests, so a
// test can also place a form with nothing beneath it.
class FormKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.resize(1200, 800);
        navigator.show();
    }
    // Pushes two routes, the home screen and then the form. A loop that checks the whole stack has
    // to pop both before its next round.
    void open(const QString &route)
    {
        navigator.push(QStringLiteral("/home"));
        navigator.push(route);
        QCoreApplication::processEvents();
    }
    QLineEdit *edit(const QString &name) const
    {
        return navigator.currentPage()->findChild<QLineEdit *>(name);
    }
    QWidget *control(const QString &name) const
    {
        return navigator.currentPage()->findChild<QWidget *>(name);
    }
    QString toast() const { return ToastQueue::instance().currentMessage(); }

    AppTestEnvironment env;
    TestStore store;
    Navigator navigator{AppPages::routes()};
};

// The forms that Enter submits. The register form is left out, as it must not react to Enter; it
// has a test of its own.
const struct {
    const char *route;
    const char *field;   // a text field of the form
    const char *refusal; // the message of a submission with empty fields
} forms[] = {
    {"/setup", "accountName", "Form fields are required"},
    {"/backup", "backupPassword", "Backup fields are required."},
    {"/restore", "restorePassword", "Restore fields are required."},
};

} // namespace

TEST_F(FormKeys, EachFormOpensWithItsFirstFieldFocused)
{
    const struct {
        const char *route;
        const char *firstField;
    } firstFields[] = {{"/setup", "accountName"},
                       {"/backup", "fileName"},
                       {"/restore", "backupFile"},
                       {"/settings", "autoLockMinutes"}};
    for (const auto &form : firstFields) {
        SCOPED_TRACE(form.route);
        open(QString::fromLatin1(form.route));
        EXPECT_EQ(QApplication::focusWidget(), edit(QString::fromLatin1(form.firstField)));
        // Removes the form and leaves its home screen. The stack grows by one each round, which
        // does not matter here, since the checks look at the focus alone.
        navigator.pop();
    }
}

TEST_F(FormKeys, EscapeGoesBackToTheScreenBeneath)
{
    for (const auto &form : forms) {
        SCOPED_TRACE(form.route);
        open(QString::fromLatin1(form.route));
        QTest::keyClick(edit(QString::fromLatin1(form.field)), Qt::Key_Escape);
        EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
        // Escape has already closed the form, so this takes the home screen and leaves the stack
        // empty. The last check needs that: its form must have nothing beneath it.
        navigator.pop();
    }
    // With nothing beneath, as with the back button, it stays.
    navigator.push(QStringLiteral("/setup"));
    QTest::keyClick(edit(QStringLiteral("accountName")), Qt::Key_Escape);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/setup")});
}

TEST_F(FormKeys, EnterInAFieldSubmitsTheFormAndElsewhereDoesNot)
{
    for (const auto &form : forms) {
        SCOPED_TRACE(form.route);
        // A refusal left from the previous form would break the check that Enter on the back
        // button says nothing.
        ToastQueue::instance().clear();
        open(QString::fromLatin1(form.route));
        // On a control that is no text field, Enter submits nothing.
        QWidget *back = control(QStringLiteral("backButton"));
        back->setFocus();
        QTest::keyClick(back, Qt::Key_Return);
        EXPECT_EQ(toast(), QString());
        QLineEdit *field = edit(QString::fromLatin1(form.field));
        field->setFocus();
        // The keypad's Enter is a different key from Return, which the next test uses; both have
        // to submit.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        // The fields are empty, so the refusal is the sign that the form was submitted.
        EXPECT_EQ(toast(), QString::fromLatin1(form.refusal));
        navigator.pop();
        navigator.pop();
    }
}

TEST_F(FormKeys, EnterInASetupFieldSavesTheAccount)
{
    open(QStringLiteral("/setup"));
    QTest::keyClicks(edit(QStringLiteral("accountName")), QStringLiteral("me"));
    QTest::keyClicks(edit(QStringLiteral("secretKey")), QStringLiteral("JBFHX9CSUMMI2IFV"));
    // keyClicks() sends the keys straight to the widget and does not move the focus, so it is set
    // here as a user would have it.
    edit(QStringLiteral("secretKey"))->setFocus();
    QTest::keyClick(edit(QStringLiteral("secretKey")), Qt::Key_Return);
    EXPECT_EQ(store.box().values().size(), 1U);
    // Saving closes the form and uncovers the home screen.
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(toast(), QStringLiteral("Your setup has been saved successfully."));
}

TEST_F(FormKeys, EnterDoesNotSubmitTheRegisterForm)
{
    navigator.push(QStringLiteral("/auth"));
    QCoreApplication::processEvents();
    QTest::keyClicks(edit(QStringLiteral("registerPassword")), QStringLiteral("secret"));
    // The two passwords match, so the form is not held back by a mismatch: the screen stays
    // because Enter does not submit it.
    QTest::keyClicks(edit(QStringLiteral("registerConfirm")), QStringLiteral("secret"));
    edit(QStringLiteral("registerConfirm"))->setFocus();
    QTest::keyClick(edit(QStringLiteral("registerConfirm")), Qt::Key_Return);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/auth")});
    // No password was stored either, which the unchanged route alone would not prove.
    EXPECT_FALSE(env.preferences->values.contains(AppPassword::preferenceKey));
}
