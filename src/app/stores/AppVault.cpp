/*
 * Owns the process's one vault through a static pointer that install() fills, instance() lends by
 * reference and uninstall() empties.
 */
#include "stores/AppVault.h"

#include "common/Errors.h"
#include "vault/AccountVault.h"

namespace pendrel::app {

namespace {
std::unique_ptr<AccountVault> &installed()
{
    static std::unique_ptr<AccountVault> vault;
    return vault;
}
} // namespace

AccountVault &AppVault::instance()
{
    if (!installed())
        throw StateError(QStringLiteral("The account vault is not set up."));
    return *installed();
}

AccountVault &AppVault::install(std::unique_ptr<AccountVault> vault)
{
    if (!vault)
        throw ArgumentError(QStringLiteral("No account vault to install."));
    // Any earlier vault is destroyed here, so references to it from instance() must no longer be
    // used.
    installed() = std::move(vault);
    return *installed();
}

void AppVault::uninstall()
{
    installed().reset();
}

} // namespace pendrel::app
