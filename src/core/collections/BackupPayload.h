#pragma once
// The plaintext of a backup file: a JSON array with one object per account.
// The writer's text is fixed ("[", compact objects joined by ", ", "]",
// non-ASCII kept as itself); the reader takes any standard JSON array of objects.

#include "collections/OTPCollection.h"

#include <QString>
#include <vector>

namespace pendrel {

QString writeBackupPayload(const std::vector<OTPCollectionPtr> &records);

// Parses the whole payload and turns every element into a new detached record.
// Throws FormatError (not JSON, not one array, an element that is no object)
// or whatever fromJson throws for an element it cannot read; then no record
// is returned at all.
std::vector<OTPCollectionPtr> readBackupPayload(const QString &text);

} // namespace pendrel
