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

// One element of a payload as a record, and whether its "secret" was a JSON
// text: a restore compares only texts with the secrets it has.
struct BackupElement {
    OTPCollectionPtr record;
    bool secretIsText = false;
};

// As readBackupPayload, keeping what each element's "secret" was.
std::vector<BackupElement> readBackupElements(const QString &text);

} // namespace pendrel
