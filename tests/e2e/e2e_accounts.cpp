// Puts accounts into Pendrel's store before the app starts, and lists the
// stored account names afterwards, through the core's own store code:
//   e2e_accounts add <database folder>    adds the fixed accounts below
//   e2e_accounts list <database folder>   prints each account name, newest last

#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace pendrel;

namespace {

// RFC 4226's secret: its counter-based codes are published (1 gives 287082).
const QString rfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

std::vector<OTPCollectionPtr> fixedAccounts()
{
    const auto totp = [](const char *issuer, const char *name) {
        return OTPCollection::create({.accountName = QString::fromUtf8(name),
                                      .otpValue = QStringLiteral("000000"),
                                      .secretKey = QStringLiteral("JBSWY3DPEHPK3PXP"),
                                      .issuerName = QString::fromUtf8(issuer),
                                      .isActive = false});
    };
    // Added oldest first: the counter-based account is the newest, so its
    // card comes first on the home screen.
    return {
        totp("", "personal mail"),
        totp("manual", "BANK login"),
        totp("Example Cloud", "ops@example.com"),
        totp("GitHub", "octocat"),
        totp("A very long issuer name that does not fit on one card line", "someone@example.com"),
        OTPCollection::create({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("rfc4226@example.com"),
                               .currentCounter = 0,
                               .secretKey = rfcSecret,
                               .issuerName = QStringLiteral("Counter Corp"),
                               .isActive = false})};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("add") && args[1] != QLatin1String("list"))) {
        QTextStream(stderr) << "usage: e2e_accounts add|list <database folder>" << Qt::endl;
        return 2;
    }
    StoreLayer &layer = StoreLayer::instance();
    layer.setDirectory(args[2]);
    layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    AccountBox &box = layer.open(QStringLiteral("otp_collection"));
    if (args[1] == QLatin1String("add")) {
        box.addAll(fixedAccounts());
    } else {
        QTextStream out(stdout);
        for (const auto &record : box.values())
            out << record->accountName << Qt::endl;
    }
    layer.close(QStringLiteral("otp_collection"));
    return 0;
}
