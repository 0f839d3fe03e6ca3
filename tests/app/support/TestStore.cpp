/*
 * Sets up the process-wide store layer and vault over one test's temporary folder, and takes them
 * down again. Records are reached through Collection and the vault through AppVault, the same
 * globals the app's code uses, so two TestStores cannot be in use at once.
 */
#include "TestStore.h"

#include "store/Collection.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "stores/AppVault.h"
#include "vault/AccountVault.h"

#include <QCoreApplication>

namespace pendrel::test {

using app::AppVault;

namespace {
const QString storeName = QStringLiteral("otp_collection");
}

TestStore::TestStore()
{
    StoreLayer &layer = StoreLayer::instance();
    // A store left open from before is closed first, so that the next open uses the new directory.
    layer.close(storeName);
    layer.setDirectory(databaseDirectory());
    // The layer outlives each test and keeps its adapters, so the codec is registered only once
    // per process.
    if (!layer.hasAdapter(0))
        layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer.setNoticeSink([](const QString &) {});
    openVault();
}

TestStore::~TestStore()
{
    // Pending events are delivered while the store is still open, as their receivers may read it.
    QCoreApplication::sendPostedEvents();
    StoreLayer::instance().close(storeName);
    AppVault::uninstall();
    StoreLayer::instance().setNoticeSink(nullptr);
}

void TestStore::openVault()
{
    AppVault::install(
        std::make_unique<AccountVault>(StoreLayer::instance(), storeName, KdfCost::fastest()))
        .open();
}

QString TestStore::databaseDirectory() const
{
    return _dir.filePath(QStringLiteral("database"));
}

AccountBox &TestStore::box() const
{
    return Collection::otpStorageTable();
}

AccountVault &TestStore::vault() const
{
    return AppVault::instance();
}

std::vector<qint64> TestStore::add(const std::vector<OTPCollectionPtr> &records)
{
    std::vector<qint64> keys;
    for (const auto &record : records)
        keys.push_back(box().add(record));
    // Returns only after posted notices of the additions have been delivered; the keys are in the
    // order of the records.
    QCoreApplication::sendPostedEvents();
    return keys;
}

AccountBox &TestStore::reopen()
{
    // The same vault, its key forgotten as a new one would not have it, so
    // that what a test holds of it stays valid.
    vault().lock();
    StoreLayer::instance().close(storeName);
    return vault().open();
}

} // namespace pendrel::test
