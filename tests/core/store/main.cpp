// The store tests need an event loop for change notices, and one of them
// starts this same program a second time as a separate process that tries to
// open a store another process holds (see test_lock.cpp).

#include "common/Errors.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Exit codes of the second process, read by the lock test.
int openAsSecondProcess(const QString &directory)
{
    pendrel::StoreLayer layer;
    layer.setDirectory(directory);
    layer.registerAdapter(std::make_shared<pendrel::OTPCollectionAdapter>());
    try {
        layer.open(QStringLiteral("otp_collection"));
        std::printf("opened\n");
        return 0;
    } catch (const pendrel::StoreLockedError &error) {
        std::printf("%s\n", error.message().toLocal8Bit().constData());
        return 3;
    } catch (const pendrel::PendrelError &error) {
        std::printf("%s\n", error.message().toLocal8Bit().constData());
        return 4;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString childDirectory = qEnvironmentVariable("PENDREL_STORE_SECOND_PROCESS_DIR");
    if (!childDirectory.isEmpty())
        return openAsSecondProcess(childDirectory);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
