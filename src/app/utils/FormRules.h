#pragma once
// Validators that several forms share: a field that must not be empty, a
// text within its length limit, and the second of two password fields,
// which must repeat the first; and the pair of fields that sets a new app
// password.

#include "collections/TextLimits.h"
#include "widgets/FormField.h"

namespace pendrel::app {

// Fails with `message` while the text is empty.
Validator requiredField(const QString &message);

// Fails with the limit's message while the text is longer than `limit`,
// then as `rule` does, when there is one.
Validator limitedTo(const TextLimit &limit, Validator rule = {});

// The check of a "confirm password" field: fails with `requiredMessage`
// while it is empty, then with `mismatchMessage` while it differs from the
// text of `password` (a field of the same form, so it outlives the check).
Validator confirmsPassword(const FormField *password, const QString &requiredMessage,
                           const QString &mismatchMessage);

// The fields that set a new app password, with the register form's labels,
// hints, rules and texts: the password and its confirmation, which is
// checked again whenever the password changes.
struct NewPasswordFields {
    FormField *password;
    FormField *confirm;
};
NewPasswordFields newPasswordFields(const QString &passwordName, const QString &confirmName,
                                    QWidget *parent);

} // namespace pendrel::app
