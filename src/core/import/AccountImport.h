#pragma once
// Storing what an import found: which accounts are already stored, and
// adding the ones the user picked, each with its first code, in one store
// write (all of them or none).

#include "collections/OTPCollection.h"
#include "time/DateTime.h"

#include <vector>

namespace pendrel {

class AccountBox;

struct ImportCandidate {
    OTPCollectionFields fields;
    // True when its secret is stored already, or came earlier in the list:
    // such accounts are shown but never added again.
    bool alreadyAdded = false;
};

// The found accounts in their order, each marked against the secrets stored
// in `store` and those before it. Secrets compare as upper-case Base32
// without spaces, hyphens and padding, so a key typed in lower case with
// spaces still matches the same key imported.
std::vector<ImportCandidate> markAlreadyAdded(const std::vector<OTPCollectionFields> &found,
                                              const AccountBox &store);

// Gives each account its first code and `createdAt`, then adds them all with
// one write. Returns how many were added. Throws ImportError, with the store
// unchanged, when an account cannot be given its code ("Nothing was
// imported. " and the reason) or the write fails ("Nothing was imported. "
// and the store's message).
int importAccounts(const std::vector<OTPCollectionFields> &chosen, AccountBox &store,
                   const DateTime &createdAt);

} // namespace pendrel
