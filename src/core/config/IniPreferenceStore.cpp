/*
 * Keeps a copy of the INI file's values in memory: reads are answered from the copy, while a
 * change goes to the file first and then into the copy. File errors end here, as a log line or a
 * returned text.
 */
#include "config/IniPreferenceStore.h"

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "io/FileSystem.h"

namespace pendrel {

void reportUnsyncedFolder(const std::optional<QString> &warning)
{
    if (warning)
        diagnostic(QStringLiteral("The saved file may not survive a crash: %1").arg(*warning));
}

IniPreferenceStore::IniPreferenceStore(const QString &path) : _file(systemFileSystem(), path) {}

void IniPreferenceStore::load()
{
    try {
        _values = _file.read();
    } catch (const PendrelError &error) {
        // Drops values from an earlier load, so reads give the caller's default.
        _values.clear();
        diagnostic(QStringLiteral("Could not load the preferences: %1").arg(error.message()));
    }
}

QString IniPreferenceStore::getString(const QString &key, const QString &defaultValue) const
{
    return _values.value(key, defaultValue);
}

std::optional<QString> IniPreferenceStore::setString(const QString &key, const QString &value)
{
    try {
        // A folder warning still counts as success; only an exception skips the insert below and
        // leaves the old value readable.
        reportUnsyncedFolder(_file.update({{key, value}}));
    } catch (const PendrelError &error) {
        return error.message();
    }
    _values.insert(key, value);
    return std::nullopt;
}

} // namespace pendrel
