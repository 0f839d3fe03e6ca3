/*
 * Checks the rules that form fields use to judge their text, and how one field follows another. A
 * validator returns a message for bad text and nothing for good text; the field shows that message
 * once the user has changed it. A confirmation compares itself with the password field and can be
 * told to check again when that field changes. The last test looks at how hidden text is drawn in
 * both themes.
 */
#include "themes/AppTheme.h"
#include "utils/FormRules.h"

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace pendrel::app;

TEST(FormRules, RequiredFieldFailsOnlyWhileEmpty)
{
    const Validator required = requiredField(QStringLiteral("File name is required"));
    EXPECT_EQ(required(QString()), QStringLiteral("File name is required"));
    // A single space counts as content: the text is not trimmed.
    EXPECT_EQ(required(QStringLiteral(" ")), std::nullopt);
    EXPECT_EQ(required(QStringLiteral("backup")), std::nullopt);
}

TEST(FormRules, ConfirmationMustBePresentThenRepeatThePassword)
{
    FormField password(QStringLiteral("password"), {});
    // The validator keeps a pointer to the password field and reads it on each call, so that field
    // must outlive it.
    const Validator confirm =
        confirmsPassword(&password, QStringLiteral("Confirm password is required"),
                         QStringLiteral("Confirm password doesn't match."));
    struct Case {
        QString password;
        QString confirmation;
        std::optional<QString> message;
    };
    // A shortened repeat and one that differs only in case both fail, since the comparison is
    // exact.
    const Case cases[] = {
        {QStringLiteral("secret12"), QString(), QStringLiteral("Confirm password is required")},
        // An empty confirmation of an empty password is still missing.
        {QString(), QString(), QStringLiteral("Confirm password is required")},
        {QStringLiteral("secret12"), QStringLiteral("secret1"),
         QStringLiteral("Confirm password doesn't match.")},
        {QStringLiteral("secret12"), QStringLiteral("Secret12"),
         QStringLiteral("Confirm password doesn't match.")},
        {QStringLiteral("secret12"), QStringLiteral("secret12"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.confirmation.toStdString());
        password.setText(c.password);
        EXPECT_EQ(confirm(c.confirmation), c.message);
    }
    // The check reads the password field as it is when it runs.
    password.setText(QStringLiteral("changed1"));
    EXPECT_EQ(confirm(QStringLiteral("changed1")), std::nullopt);
}

TEST(FormRules, AConfirmationIsCheckedAgainWhenThePasswordChanges)
{
    FormField password(QStringLiteral("password"),
                       {.label = QString(), .hint = QString(), .password = true});
    FormField confirm(QStringLiteral("confirm"),
                      {.label = QString(), .hint = QString(), .password = true});
    confirm.setValidator(confirmsPassword(&password, QStringLiteral("Password is required"),
                                          QStringLiteral("Password do not match.")));
    // Without this link the confirmation would be judged only when its own text changes, and a
    // later edit of the password would leave an outdated verdict.
    confirm.checkAgainWhenChanged(&password);

    // Untouched, the confirmation shows nothing while the password is typed.
    QTest::keyClicks(password.lineEdit(), QStringLiteral("secret12"));
    EXPECT_EQ(confirm.errorText(), QString());

    QTest::keyClicks(confirm.lineEdit(), QStringLiteral("secret12"));
    EXPECT_EQ(confirm.errorText(), QString());
    // The password is now secret123 while the confirmation is still secret12. Nothing was typed in
    // the confirmation, yet it must report the mismatch and drop it after the Backspace.
    QTest::keyClicks(password.lineEdit(), QStringLiteral("3"));
    EXPECT_EQ(confirm.errorText(), QStringLiteral("Password do not match."));
    QTest::keyClick(password.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(confirm.errorText(), QString());
}

TEST(FormRules, HiddenPasswordsShowOneBulletPerCharacterInBothLooks)
{
    for (const ThemeKind kind : {ThemeKind::Dark, ThemeKind::Light}) {
        AppTheme::apply(*qApp, kind);
        FormField field(QStringLiteral("password"),
                        {.label = QString(), .hint = QString(), .password = true});
        // Polishing applies the theme's style to a widget that is never shown; without it the hint
        // could still be the default.
        field.ensurePolished();
        field.lineEdit()->ensurePolished();
        QLineEdit *edit = field.lineEdit();
        // 0x2022 is the Unicode bullet. The edit is passed along because a style sheet can answer
        // differently for each widget.
        EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                  0x2022);
    }
}
