/*
 * Works out the per-user paths afresh on each call and turns the settings file into AppSettings.
 * Only the data path depends on the application names, so set them before asking for it.
 */
#include "config/UserFolders.h"

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "files/IniFile.h"
#include "io/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace pendrel {

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pendrel"));
    // An empty organization adds no folder level to AppDataLocation.
    QCoreApplication::setOrganizationName(QString());
}

QString applicationDataDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    // Runs on every call, so an existing folder is narrowed to its owner too; the execute bit lets
    // the owner enter it.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString accountStoreDirectory(const QString &dataDirectory)
{
    return dataDirectory + QStringLiteral("/database");
}

QString configurationDirectory()
{
    // The generic location leaves out the application's name, so it is appended here.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Pendrel"));
}

QString preferencesPath()
{
    return QDir(configurationDirectory()).filePath(QStringLiteral("preferences.ini"));
}

QString settingsPath()
{
    return QDir(configurationDirectory()).filePath(QStringLiteral("settings.ini"));
}

AppSettings loadSettings(const QString &path)
{
    QMap<QString, QString> stored;
    try {
        // If this throws, the map stays empty and every lookup below finds nothing.
        stored = IniFile(systemFileSystem(), path).read();
    } catch (const PendrelError &error) {
        diagnostic(QStringLiteral("Could not load the settings; using the defaults: %1")
                       .arg(error.message()));
    }
    return AppSettings::fromStored([&stored](const QString &key) -> std::optional<QString> {
        const auto found = stored.constFind(key);
        // None means an absent key; one stored with an empty value is still found.
        if (found == stored.constEnd())
            return std::nullopt;
        return *found;
    });
}

} // namespace pendrel
