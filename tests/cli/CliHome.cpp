/*
 * Lays out an account store and preferences in a temporary directory, runs the command-line
 * program on them and reads back what it left. The child finds the folders through an environment
 * prepared in the constructor, while the helpers in this process reach the same folders by
 * explicit path. Each helper that opens the store uses a layer of its own and drops it on return,
 * so this process does not hold the store while the program runs.
 */
#include "CliHome.h"

#include "auth/AppPassword.h"
#include "config/AppSettings.h"
#include "config/IniPreferenceStore.h"
#include "store/AccountBox.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "vault/AccountVault.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pendrel::test {

namespace {

const QString storeName = QStringLiteral("otp_collection");

// Registers the record adapter before the store is opened and drops the layer's notices. The
// caller must keep the returned layer for as long as it uses a store opened from it.
std::unique_ptr<StoreLayer> layerAt(const QString &directory)
{
    auto layer = std::make_unique<StoreLayer>();
    layer->setDirectory(directory);
    layer->registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer->setNoticeSink([](const QString &) {});
    return layer;
}

} // namespace

// path() already works here because _dir is declared before _environment. The changes go into a
// copy, so the test process keeps its own variables.
CliHome::CliHome() : _environment(QProcessEnvironment::systemEnvironment())
{
    _environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    _environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    QDir().mkpath(databaseDir());
}

QString CliHome::databaseDir() const
{
    // Where QStandardPaths puts the data of an application named "Pendrel".
    return path(QStringLiteral("data/Pendrel/database"));
}

// A failed ASSERT leaves this helper alone; the calling test runs on.
void CliHome::setAppPassword(const QString &password)
{
    IniPreferenceStore preferences(path(QStringLiteral("config/Pendrel/preferences.ini")));
    preferences.load();
    AppPassword appPassword(preferences, AppSettings().authPassphrase);
    ASSERT_EQ(appPassword.set(password), std::nullopt);
}

void CliHome::addAccounts(const std::vector<OTPCollectionPtr> &accounts)
{
    const auto layer = layerAt(databaseDir());
    layer->open(storeName).addAll(accounts);
}

void CliHome::turnOnVault(const QString &password)
{
    IniPreferenceStore preferences(path(QStringLiteral("config/Pendrel/preferences.ini")));
    preferences.load();
    const auto layer = layerAt(databaseDir());
    // The cheapest key derivation keeps the tests quick.
    AccountVault vault(*layer, storeName, KdfCost::fastest());
    vault.open();
    AppPassword appPassword(preferences, AppSettings().authPassphrase, &vault);
    ASSERT_EQ(appPassword.turnOnEncryption(password), std::nullopt);
    ASSERT_EQ(vault.mode(), AccountVault::Mode::Vault);
}

std::vector<OTPCollectionPtr> CliHome::storedAccounts() const
{
    // The accounts are rebuilt from the records' fields, so the result does not lean on the layer,
    // which ends with this call.
    const auto layer = layerAt(databaseDir());
    std::vector<OTPCollectionPtr> accounts;
    for (const OTPCollectionPtr &record : layer->open(storeName).values())
        accounts.push_back(OTPCollection::create(record->fields()));
    return accounts;
}

QString CliHome::storeFilePath() const
{
    return QDir(databaseDir()).filePath(storeName + QStringLiteral(".store"));
}

QByteArray CliHome::readStoreFile() const
{
    // A file that cannot be opened reads as empty, without a test failure.
    QFile file(storeFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CliHome::writeStoreFile(const QByteArray &bytes) const
{
    QFile file(storeFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString CliHome::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    // ASSERT cannot be used in a function that returns a value, so a failed open is reported and
    // the path still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return file.fileName();
}

CliResult CliHome::run(const QStringList &arguments, const QByteArray &input) const
{
    QProcess process;
    process.setProcessEnvironment(_environment);
    process.setWorkingDirectory(_dir.path());
    // Without a controlling terminal, as under a scheduler: nothing can be asked.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral(PENDREL_CLI_PATH), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Gives the program end of input once the bytes are written; without it, a read to the end
    // would wait until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    CliResult result;
    // A crash becomes -1, which no normal exit can give.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace pendrel::test
