/*
 * Checks that a store held open shuts out a second opener, whether that is another process or
 * another layer in this one. The first test starts this program again with the database directory
 * in an environment variable and judges the child by its exit code: 3 with the lock file named in
 * its output while this process holds the store, 0 after the layer is gone.
 */
#include "StoreTestSupport.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QProcess>

namespace pendrel::test {
namespace {

class StoreLock : public StoreFixture {
protected:
    // Runs this test program again as a second process that opens the store.
    std::pair<int, QString> openInSecondProcess()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PENDREL_STORE_SECOND_PROCESS_DIR"), databaseDir());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        EXPECT_TRUE(child.waitForFinished(30000));
        return {child.exitCode(), QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed()};
    }
};

TEST_F(StoreLock, SecondProcessCannotOpenAnOpenStore)
{
    openBox().add(makeAccount(QStringLiteral("alice")));

    const auto [refused, message] = openInSecondProcess();
    EXPECT_EQ(refused, 3) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("otp_collection.lock"))) << message.toStdString();

    layer.reset(); // this process ends its hold on the store
    const auto [opened, output] = openInSecondProcess();
    EXPECT_EQ(opened, 0) << output.toStdString();
}

TEST_F(StoreLock, SecondLayerInTheSameProcessIsRefusedToo)
{
    openBox();
    // The fixture's own layer is still open here, so both layers compete inside one process.
    auto second = newLayer();
    EXPECT_THROW(second->open(QStringLiteral("otp_collection")), StoreLockedError);
}

} // namespace
} // namespace pendrel::test
