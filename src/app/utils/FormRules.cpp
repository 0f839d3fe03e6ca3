/*
 * Builds field checks as closures that give an error text, or nullopt when the text passes, and
 * joins two password fields with them. Messages and limits are copied into each closure, so the
 * caller's may go; the password field is held by pointer and read at every check.
 */
#include "utils/FormRules.h"

namespace pendrel::app {

Validator requiredField(const QString &message)
{
    return [message](const QString &text) -> std::optional<QString> {
        // Nothing is trimmed, so a text of spaces alone counts as filled in.
        if (text.isEmpty())
            return message;
        return std::nullopt;
    };
}

Validator limitedTo(const TextLimit &limit, Validator rule)
{
    return [limit, rule = std::move(rule)](const QString &text) -> std::optional<QString> {
        if (auto message = tooLong(limit, text))
            return message;
        // The rule only sees a text within the limit; without a rule, such a text passes.
        return rule ? rule(text) : std::nullopt;
    };
}

Validator confirmsPassword(const FormField *password, const QString &requiredMessage,
                           const QString &mismatchMessage)
{
    return [password, requiredMessage,
            mismatchMessage](const QString &text) -> std::optional<QString> {
        // Tested first, since two empty fields are equal and would otherwise pass.
        if (text.isEmpty())
            return requiredMessage;
        if (text != password->text())
            return mismatchMessage;
        return std::nullopt;
    };
}

NewPasswordFields newPasswordFields(const QString &passwordName, const QString &confirmName,
                                    QWidget *parent)
{
    const QString required = QStringLiteral("Password is required");
    auto *password = new FormField(passwordName,
                                   {.label = QStringLiteral("Enter password"),
                                    .hint = QStringLiteral("Enter password"),
                                    .password = true,
                                    .showToggle = true},
                                   parent);
    password->setValidator(requiredField(required));
    auto *confirm = new FormField(confirmName,
                                  {.label = QStringLiteral("Enter confirm password"),
                                   .hint = QStringLiteral("Enter confirm password"),
                                   .password = true,
                                   .showToggle = true},
                                  parent);
    confirm->setValidator(
        confirmsPassword(password, required, QStringLiteral("Password do not match.")));
    // With "abc" in both fields, changing the first to "abcd" makes the second wrong though nobody
    // touched it.
    confirm->checkAgainWhenChanged(password);
    return {password, confirm};
}

} // namespace pendrel::app
