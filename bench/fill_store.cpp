// Puts a number of accounts into Pendrel's store before a start-up
// measurement, through the core's own store code, in one write:
//   fill_store <database folder> <count>

#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace pendrel;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool isCount = false;
    const int count = args.size() == 3 ? args[2].toInt(&isCount) : 0;
    if (!isCount || count < 0) {
        QTextStream(stderr) << "usage: fill_store <database folder> <count>" << Qt::endl;
        return 2;
    }
    StoreLayer &layer = StoreLayer::instance();
    layer.setDirectory(args[1]);
    layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    const QString name = QStringLiteral("otp_collection");
    AccountBox &box = layer.open(name);
    // The accounts of the home screen benchmark: a name and an issuer each
    // their own, a 32-character secret, the code hidden.
    std::vector<OTPCollectionPtr> records;
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        records.push_back(
            OTPCollection::create({.accountName = QStringLiteral("user%1@example.com").arg(i),
                                   .otpValue = QStringLiteral("123456"),
                                   .secretKey = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"),
                                   .issuerName = QStringLiteral("Example %1").arg(i),
                                   .isActive = false}));
    box.addAll(records);
    layer.close(name);
    return 0;
}
