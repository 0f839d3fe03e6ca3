#include "routes/AppPages.h"

#include "pages/AuthPage.h"
#include "pages/BackupPage.h"
#include "pages/HomePage.h"
#include "pages/RestorePage.h"
#include "pages/SetUpPage.h"
#include "pages/SplashPage.h"

namespace pendrel::app {

namespace {
template <typename Page>
PageFactory make()
{
    // Built with the navigator as parent, so a screen knows where it lives
    // while it is being built.
    return [](Navigator &navigator) -> QWidget * { return new Page(&navigator); };
}
} // namespace

RouteTable AppPages::routes()
{
    return {
        {QStringLiteral("/"), make<SplashPage>()},
        {QStringLiteral("/auth"), make<AuthPage>()},
        {QStringLiteral("/home"), make<HomePage>()},
        {QStringLiteral("/setup"), make<SetUpPage>()},
        {QStringLiteral("/backup"), make<BackupPage>()},
        {QStringLiteral("/restore"), make<RestorePage>()},
    };
}

} // namespace pendrel::app
