#pragma once
// What the benchmarks of the app's screens share: platform services that stay
// quiet (timers that never fire, no URLs, no clipboard), and the process-wide
// account store in a temporary folder holding a given number of accounts.

#include "collections/OTPCollection.h"
#include "platform/Services.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace pendrel::bench {

// Timers that never fire: the cards' ticks play no part in these figures.
class IdleTimers final : public app::TimerService {
public:
    std::unique_ptr<app::TimerHandle> singleShot(int, std::function<void()>) override
    {
        return std::make_unique<app::TimerHandle>();
    }
};

class NoUrls final : public app::UrlOpener {
public:
    void openUrl(const QUrl &) override {}
};

class NoClipboard final : public app::ClipboardService {
public:
    void setSecretText(const QString &) override {}
    bool holdsSecret() const override { return false; }
    void clear() override {}
    QImage image() const override { return {}; }
    QString text() const override { return {}; }
};

inline void registerQuietServices()
{
    app::Services &services = app::Services::instance();
    services.registerTimers(std::make_unique<IdleTimers>());
    services.registerUrlOpener(std::make_unique<NoUrls>());
    services.registerClipboard(std::make_unique<NoClipboard>());
}

inline const QString storeName = QStringLiteral("otp_collection");

inline OTPCollectionPtr account(int i)
{
    return OTPCollection::create({.accountName = QStringLiteral("user%1@example.com").arg(i),
                                  .otpValue = QStringLiteral("123456"),
                                  .secretKey = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"),
                                  .issuerName = QStringLiteral("Example %1").arg(i),
                                  .isActive = false});
}

// The process-wide store in a temporary folder, holding `count` accounts.
class StoreWithAccounts {
public:
    explicit StoreWithAccounts(int count)
    {
        StoreLayer &layer = StoreLayer::instance();
        layer.setDirectory(_dir.filePath(QStringLiteral("database")));
        if (!layer.hasAdapter(0))
            layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
        layer.setNoticeSink([](const QString &) {});
        AccountBox &box = layer.open(storeName);
        std::vector<OTPCollectionPtr> records;
        for (int i = 0; i < count; ++i)
            records.push_back(account(i));
        box.addAll(records);
    }
    ~StoreWithAccounts()
    {
        QCoreApplication::sendPostedEvents();
        StoreLayer::instance().close(storeName);
    }
    AccountBox &box() const { return StoreLayer::instance().store(storeName); }

private:
    QTemporaryDir _dir;
};

} // namespace pendrel::bench
