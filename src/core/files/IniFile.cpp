#include "files/IniFile.h"

#include "common/Errors.h"
#include "files/AtomicFile.h"
#include "io/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace pendrel {
namespace {

const QString writeFailure = QStringLiteral("Could not write");

// QSettings rewrites other keys before storing them ("a\\b" as "a/b", "/a"
// as "a") or drops them (the empty key); a value stored under such a key
// would not be found under it again.
bool isStoredAsGiven(const QString &key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('\\')) &&
           !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) &&
           !key.contains(QStringLiteral("//"));
}

void requireWellFormed(const QSettings &settings, const QString &path)
{
    switch (settings.status()) {
    case QSettings::NoError:
        return;
    case QSettings::FormatError:
        throw FormatError(QStringLiteral("%1 is not a well-formed INI file").arg(path));
    case QSettings::AccessError:
        break;
    }
    throw IoError(QStringLiteral("Could not read"), path, QStringLiteral("access denied"));
}

// The same failure told under the file the user knows, in place of the
// temporary file or folder where it happened.
[[noreturn]] void throwAsWriteOf(const QString &path, const IoError &error)
{
    throw IoError(writeFailure, path, error.reason().isEmpty() ? error.message() : error.reason());
}

} // namespace

IniFile::IniFile(std::shared_ptr<FileSystem> files, QString path)
    : _files(std::move(files)), _path(std::move(path))
{
}

QMap<QString, QString> IniFile::read() const
{
    if (!_files->exists(_path))
        return {};
    // QSettings tells only that a file could not be read; opening it first
    // gives the system's reason.
    _files->openForReading(_path);
    const QSettings settings(_path, QSettings::IniFormat);
    requireWellFormed(settings, _path);
    QMap<QString, QString> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

std::optional<QString> IniFile::update(const QList<QPair<QString, QString>> &values)
{
    for (const auto &[key, value] : values) {
        if (!isStoredAsGiven(key))
            throw ArgumentError(QStringLiteral("\"%1\" cannot be a key of %2").arg(key, _path));
    }

    // Read through the file layer, never QSettings' cache of the path, so the
    // keys kept are the ones on disk now.
    QByteArray stored;
    if (_files->exists(_path))
        stored = _files->openForReading(_path)->readAll();

    // The new text is formatted by QSettings itself rather than by a second
    // writer of its format: what it writes is what it reads back, escaping of
    // values and keys, sections and values of other types included. It only
    // writes to a path, so it works on a copy in a private (0700) folder beside
    // the file, where the text stays under the same folder's protection, and
    // the finished bytes replace the file through writeFileAtomically.
    const QFileInfo target(_path);
    try {
        _files->createDirectories(target.absolutePath());
    } catch (const IoError &error) {
        throwAsWriteOf(_path, error);
    }
    QTemporaryDir scratch(
        QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!scratch.isValid())
        throw IoError(writeFailure, _path, scratch.errorString());
    const QString draft = scratch.filePath(target.fileName());
    {
        QFile file(draft);
        if (!file.open(QIODevice::WriteOnly) || file.write(stored) != stored.size() ||
            !file.flush())
            throw IoError(writeFailure, _path, file.errorString());
    }
    {
        QSettings settings(draft, QSettings::IniFormat);
        // A malformed file is refused before QSettings writes over the lines
        // it could not read.
        requireWellFormed(settings, _path);
        for (const auto &[key, value] : values)
            settings.setValue(key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw IoError(writeFailure, _path,
                          QStringLiteral("the new text could not be formatted"));
    }
    QFile file(draft);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(writeFailure, _path, file.errorString());
    const QByteArray text = file.readAll();

    try {
        return writeFileAtomically(*_files, _path, text);
    } catch (const IoError &error) {
        throwAsWriteOf(_path, error);
    }
}

} // namespace pendrel
