#include "utils/FormRules.h"

namespace pendrel::app {

Validator requiredField(const QString &message)
{
    return [message](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return message;
        return std::nullopt;
    };
}

Validator confirmsPassword(const FormField *password, const QString &requiredMessage,
                           const QString &mismatchMessage)
{
    return [password, requiredMessage,
            mismatchMessage](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return requiredMessage;
        if (text != password->text())
            return mismatchMessage;
        return std::nullopt;
    };
}

} // namespace pendrel::app
