#pragma once
// A small settings file in QSettings' INI format (Pendrel's preferences.ini
// and settings.ini): read as QSettings reads it, changed by replacing the
// whole file atomically and owner-only, so a failed write leaves the old one.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

namespace pendrel {

class FileSystem;

class IniFile {
public:
    IniFile(std::shared_ptr<FileSystem> files, QString path);

    const QString &path() const { return _path; }

    // Every key with its value as text: top-level keys (the [General]
    // section) by name, keys of other sections as "section/key". A missing
    // file holds none. Throws IoError when the file cannot be opened and
    // FormatError when QSettings finds it malformed.
    //
    // QSettings keeps what it read per path and reads a file again only when
    // its size or modification time changed; a file replaced by one of the
    // same size within the file system's time resolution after this process
    // read it may give the old values. update() never relies on that cache.
    QMap<QString, QString> read() const;

    // Stores `values` over the stored ones and keeps every other key, in any
    // section, as QSettings reads and writes it (comments are not kept). Keys
    // are QSettings keys: not empty, "/" only between a section and its key.
    // Throws ArgumentError for any other key, FormatError when the stored
    // file is malformed, and IoError naming the file and the system's reason
    // when it cannot be read or written; the file is then as it was. Returns
    // the warning of writeFileAtomically when the replacement may not survive
    // a crash of the system.
    [[nodiscard]] std::optional<QString> update(const QList<QPair<QString, QString>> &values);

private:
    std::shared_ptr<FileSystem> _files;
    QString _path;
};

} // namespace pendrel
