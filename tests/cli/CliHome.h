#pragma once
// A user's Pendrel folders in a temporary place (XDG_DATA_HOME and
// XDG_CONFIG_HOME), prepared through the core as the app leaves them, and
// pendrel-cli run on them as a separate process.

#include "collections/OTPCollection.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace pendrel::test {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class CliHome {
public:
    CliHome();

    QString path(const QString &name) const { return _dir.filePath(name); }
    QString databaseDir() const;

    // Stores the app password as the app's register form does.
    void setAppPassword(const QString &password);
    void addAccounts(const std::vector<OTPCollectionPtr> &accounts);
    // Plain mode to vault mode, as the settings screen does.
    void turnOnVault(const QString &password);
    // The plain store's accounts, read after the program has ended.
    std::vector<OTPCollectionPtr> storedAccounts() const;
    QByteArray readStoreFile() const;
    void writeStoreFile(const QByteArray &bytes) const;
    // Writes a file in the temporary folder; returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;

    // Runs pendrel-cli in a session of its own (without a terminal), with
    // `input` as its standard input.
    CliResult run(const QStringList &arguments, const QByteArray &input = {}) const;

private:
    QString storeFilePath() const;

    QTemporaryDir _dir;
    QProcessEnvironment _environment;
};

} // namespace pendrel::test
