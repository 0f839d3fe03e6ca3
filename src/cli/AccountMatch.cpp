/*
 * Keeps the accounts whose issuer or account name contains the query in any case, handing back the
 * same pointers rather than new records; an empty query matches each account.
 */
#include "AccountMatch.h"

namespace pendrel::cli {

std::vector<OTPCollectionPtr> matchAccounts(const std::vector<OTPCollectionPtr> &accounts,
                                            const QString &query)
{
    std::vector<OTPCollectionPtr> found;
    for (const OTPCollectionPtr &account : accounts) {
        if (account->issuerName.contains(query, Qt::CaseInsensitive) ||
            account->accountName.contains(query, Qt::CaseInsensitive))
            found.push_back(account);
    }
    return found;
}

} // namespace pendrel::cli
