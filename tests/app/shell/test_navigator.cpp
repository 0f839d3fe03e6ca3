#include "FakeServices.h"

#include "common/Errors.h"
#include "stores/AppStore.h"
#include "widgets/Navigator.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace pendrel::app;
using namespace pendrel::test;

namespace {
RouteTable plainRoutes()
{
    RouteTable routes;
    for (const char *name : {"/", "/auth", "/home", "/setup"})
        routes[QString::fromLatin1(name)] = [](Navigator &n) { return new QWidget(&n); };
    return routes;
}
} // namespace

TEST(Navigator, OpensFreshScreensAndKeepsTheStack)
{
    AppTestEnvironment env;
    Navigator navigator(plainRoutes());
    navigator.push(QStringLiteral("/"));
    QPointer<QWidget> splash = navigator.currentPage();
    navigator.replace(QStringLiteral("/auth"));
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/auth")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());

    navigator.push(QStringLiteral("/home"));
    QWidget *firstHome = navigator.currentPage();
    navigator.push(QStringLiteral("/setup"));
    EXPECT_TRUE(navigator.canPop());
    navigator.pushAndRemoveUntil(QStringLiteral("/home"), [](const QString &) { return false; });
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
    EXPECT_NE(navigator.currentPage(), firstHome);
    EXPECT_FALSE(navigator.canPop());

    EXPECT_THROW(navigator.push(QStringLiteral("/nowhere")), pendrel::ArgumentError);
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("/home")});
}

TEST(AppStore, MarkAndTextForm)
{
    AppTestEnvironment env;
    auto &store = AppStore::instance();
    EXPECT_EQ(
        store.toString(),
        QStringLiteral("isLoading: false,\nopenFabMenu: false,\nlastOTPUpdatedId: null\n    "));
    int notices = 0;
    const auto connection = QObject::connect(&store, &AppStore::changed, [&notices] { ++notices; });
    store.setLastOTPGenerated(4);
    store.setLastOTPGenerated(9);
    EXPECT_EQ(store.lastOTPUpdatedId(), 9);
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(store.toString().contains(QStringLiteral("lastOTPUpdatedId: 9\n")));
    QObject::disconnect(connection);
}
