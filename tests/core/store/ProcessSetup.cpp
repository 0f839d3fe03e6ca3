// The store tests need a running QCoreApplication for change notices, and one
// of them starts this same program a second time as a separate process that
// tries to open a store another process holds (see test_lock.cpp; the killed
// writer of test_kill.cpp is started the same way).

#include "common/Errors.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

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

// Started as the second process, the program does only that and exits
// before the test framework starts.
[[maybe_unused]] const bool secondProcessChecked = [] {
    const QString directory = qEnvironmentVariable("PENDREL_STORE_SECOND_PROCESS_DIR");
    if (!directory.isEmpty())
        std::exit(openAsSecondProcess(directory));
    return true;
}();

class ApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { _application = std::make_unique<QCoreApplication>(_argc, _argv); }
    void TearDown() override { _application.reset(); }

private:
    int _argc = 1;
    char _name[11] = "test_store";
    char *_argv[2] = {_name, nullptr};
    std::unique_ptr<QCoreApplication> _application;
};

[[maybe_unused]] const ::testing::Environment *const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
