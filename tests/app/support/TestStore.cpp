#include "TestStore.h"

#include "store/Collection.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>

namespace pendrel::test {

namespace {
const QString storeName = QStringLiteral("otp_collection");
}

TestStore::TestStore()
{
    StoreLayer &layer = StoreLayer::instance();
    layer.close(storeName);
    layer.setDirectory(_dir.filePath(QStringLiteral("database")));
    if (!layer.hasAdapter(0))
        layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer.setNoticeSink([](const QString &) {});
    layer.open(storeName);
}

TestStore::~TestStore()
{
    QCoreApplication::sendPostedEvents();
    StoreLayer::instance().close(storeName);
    StoreLayer::instance().setNoticeSink(nullptr);
}

AccountBox &TestStore::box() const
{
    return Collection::otpStorageTable();
}

std::vector<qint64> TestStore::add(const std::vector<OTPCollectionPtr> &records)
{
    std::vector<qint64> keys;
    for (const auto &record : records)
        keys.push_back(box().add(record));
    QCoreApplication::sendPostedEvents();
    return keys;
}

AccountBox &TestStore::reopen()
{
    StoreLayer::instance().close(storeName);
    return StoreLayer::instance().open(storeName);
}

} // namespace pendrel::test
