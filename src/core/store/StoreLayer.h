#pragma once
// The store layer: the store directory, the registered record codecs and the
// open stores by name. The application uses the process-wide instance();
// tests make their own instances, each with its own directory and file layer.
// A store stays open as long as its layer lives.

#include "store/AccountBox.h"
#include "store/AdapterRegistry.h"

#include <QString>
#include <map>
#include <memory>

namespace pendrel {

class FileSystem;

class StoreLayer {
public:
    explicit StoreLayer(std::shared_ptr<FileSystem> files = nullptr);
    ~StoreLayer();
    StoreLayer(const StoreLayer &) = delete;
    StoreLayer &operator=(const StoreLayer &) = delete;

    static StoreLayer &instance();

    // The folder of every store's files; one trailing separator is dropped.
    void setDirectory(const QString &directory);

    // Throws ArgumentError for a typeId outside 0 to 223 or one already registered.
    void registerAdapter(std::shared_ptr<const RecordAdapter> adapter);

    // Where console notices go; standard output unless replaced. Applies to
    // stores opened afterwards.
    void setNoticeSink(NoticeSink sink);

    // Opens the store of that name, compared in lower case, or returns it if
    // it is already open. Throws StateError without a directory,
    // ArgumentError for a name that is empty or contains a path separator,
    // StoreLockedError when another process holds the store, IoError when
    // its files cannot be used, and FormatError or RangeError for a data file whose
    // sound frames cannot be decoded. A failed open leaves nothing open.
    // `chooseFormat` and `reading` apply when the store is not open yet: see
    // AccountBox::open.
    AccountBox &open(const QString &name, const std::function<StoreFormat()> &chooseFormat = {},
                     StoreReading reading = StoreReading::Now);

    // The open store of that name; throws StateError when it is not open.
    AccountBox &store(const QString &name) const;

    // Closes the store of that name, if open: its records are detached and
    // its lock released. The app never closes its store; tests and tools do.
    void close(const QString &name);

    const QString &directory() const { return _directory; }
    const std::shared_ptr<FileSystem> &files() const { return _files; }
    const AdapterRegistry &adapters() const { return _adapters; }

    // The name of a store as its files carry it (lower case). Throws
    // ArgumentError for a name that is empty or contains a path separator.
    static QString fileNameOf(const QString &name);

    // Whether a codec with this typeId is registered.
    bool hasAdapter(int typeId) const;

private:
    std::shared_ptr<FileSystem> _files;
    QString _directory;
    AdapterRegistry _adapters;
    NoticeSink _notices;
    std::map<QString, std::unique_ptr<AccountBox>> _stores;
};

} // namespace pendrel
