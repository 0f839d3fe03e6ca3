#pragma once
// Validators that several forms share: a field that must not be empty, a
// text within its length limit, and the second of two password fields,
// which must repeat the first.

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

} // namespace pendrel::app
