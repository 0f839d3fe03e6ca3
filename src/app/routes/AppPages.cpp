#include "routes/AppPages.h"

#include "pages/AuthPage.h"
#include "pages/BackupPage.h"
#include "pages/HomePage.h"
#include "pages/ImportPage.h"
#include "pages/RestorePage.h"
#include "pages/SetUpPage.h"
#include "pages/SettingsPage.h"
#include "pages/SplashPage.h"
#include "store/Collection.h"

namespace pendrel::app {

namespace {
template <typename Page> PageFactory make()
{
    // Built with the navigator as parent, so a screen knows where it lives
    // while it is being built.
    return [](Navigator &navigator) -> QWidget * { return new Page(&navigator); };
}

// A screen that works on the accounts gets the store that is open when the
// screen is built.
template <typename Page> PageFactory makeWithAccounts()
{
    return [](Navigator &navigator) -> QWidget * {
        return new Page(Collection::otpStorageTable(), &navigator);
    };
}
} // namespace

RouteTable AppPages::routes()
{
    return {
        {QStringLiteral("/"), make<SplashPage>()},
        {QStringLiteral("/auth"), make<AuthPage>()},
        {QStringLiteral("/home"), makeWithAccounts<HomePage>()},
        {QStringLiteral("/setup"), makeWithAccounts<SetUpPage>()},
        {QStringLiteral("/backup"), makeWithAccounts<BackupPage>()},
        {QStringLiteral("/restore"), makeWithAccounts<RestorePage>()},
        {QStringLiteral("/import"), makeWithAccounts<ImportPage>()},
        {QStringLiteral("/settings"), make<SettingsPage>()},
    };
}

} // namespace pendrel::app
