#pragma once
// The account vault of the process: the store "otp_collection" in plain or
// vault mode, made and opened by start-up and reached here by the screens,
// the login and the lock.

#include <memory>

namespace pendrel {
class AccountVault;
}

namespace pendrel::app {

class AppVault {
public:
    // The vault start-up installed. Throws StateError when there is none.
    static AccountVault &instance();

    // Makes `vault` the process's vault, replacing (and destroying) any
    // installed one; throws ArgumentError for null. Start-up installs it
    // before it opens the store; tests install one over their own folder.
    static AccountVault &install(std::unique_ptr<AccountVault> vault);
    static void uninstall();
};

} // namespace pendrel::app
