#pragma once
// Finding accounts by a part of their issuer or account name, as typed on
// the command line.

#include "collections/OTPCollection.h"

#include <QString>
#include <vector>

namespace pendrel::cli {

// The accounts whose issuer or account name contains `query`, ignoring case,
// in the order given.
std::vector<OTPCollectionPtr> matchAccounts(const std::vector<OTPCollectionPtr> &accounts,
                                            const QString &query);

} // namespace pendrel::cli
