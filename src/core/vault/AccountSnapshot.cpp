#include "vault/AccountSnapshot.h"

#include "common/Errors.h"
#include "io/FileSystem.h"
#include "store/FrameDecoder.h"
#include "store/FrameReader.h"
#include "store/LiveFrames.h"
#include "store/StoreLayer.h"
#include "vault/RecordSealer.h"
#include "vault/VaultKeyFile.h"

#include <initializer_list>
#include <memory>

namespace pendrel {
namespace {

StateError switchInProgress()
{
    return StateError(QStringLiteral("The accounts are being moved between plain and encrypted "
                                     "files; try again in a moment."));
}

class StoreFiles {
public:
    StoreFiles(const StoreLayer &stores, const QString &name) : _files(*stores.files())
    {
        if (stores.directory().isEmpty())
            throw StateError(QStringLiteral("The store directory is not set."));
        _base = stores.directory() + QLatin1Char('/') + StoreLayer::fileNameOf(name);
    }

    FileSystem &files() const { return _files; }
    QString path(const QString &suffix) const { return _base + suffix; }
    bool exists(const QString &suffix) const { return _files.exists(path(suffix)); }

    // The first of the files that exists, opened for reading: the data file,
    // or the one that the owner's next open would put in its place. Null
    // when there is none.
    std::unique_ptr<File> openFirst(std::initializer_list<const char *> suffixes) const
    {
        for (const char *suffix : suffixes) {
            const QString filePath = path(QLatin1String(suffix));
            if (!_files.exists(filePath))
                continue;
            try {
                return _files.openForReading(filePath);
            } catch (const IoError &) {
                // Renamed away between the two calls: a switch is under way.
                if (!_files.exists(filePath))
                    throw switchInProgress();
                throw;
            }
        }
        return nullptr;
    }

private:
    FileSystem &_files;
    QString _base;
};

const QString keyFileSuffix = QStringLiteral(".vaultkey");

StoredMode modeOf(const StoreFiles &store)
{
    return store.exists(keyFileSuffix) ? StoredMode::Vault : StoredMode::Plain;
}

AccountSnapshot readRecords(File &file, const AdapterRegistry &adapters, const FrameSealer *sealer)
{
    FrameReader reader(file);
    const LiveFrames frames = readLiveFrames(reader, file.size(), adapters, sealer);
    AccountSnapshot snapshot;
    snapshot.records.reserve(frames.live.size());
    for (const auto &[key, raw] : frames.live)
        snapshot.records.push_back(decodeFrame(raw, adapters).record);
    for (const FrameDamage &damage : reader.skipped())
        snapshot.damagedBytes += damage.length;
    return snapshot;
}

QByteArray readKeyFile(const StoreFiles &store)
{
    const std::unique_ptr<File> file = store.openFirst({".vaultkey"});
    if (!file)
        throw switchInProgress();
    // One byte more than a key file has is enough to refuse a longer one,
    // without reading whatever a changed file holds.
    QByteArray bytes(VaultKeyFile::fileSize + 1, Qt::Uninitialized);
    bytes.resize(file->readAt(0, bytes.data(), bytes.size()));
    return bytes;
}

} // namespace

StoredMode storedModeOf(const StoreLayer &stores, const QString &name)
{
    return modeOf(StoreFiles(stores, name));
}

std::optional<AccountSnapshot> readAccountSnapshot(const StoreLayer &stores, const QString &name,
                                                   const QString &password)
{
    const StoreFiles store(stores, name);
    const StoredMode mode = modeOf(store);
    AccountSnapshot snapshot;
    if (mode == StoredMode::Plain) {
        // Without the plain file, a switch to the vault may have set it aside
        // before its commit, or a switch back may not have renamed its
        // complete new file into place yet: the owner's next open takes those.
        if (const std::unique_ptr<File> data = store.openFirst({".store", ".store.old", ".storec"}))
            snapshot = readRecords(*data, stores.adapters(), nullptr);
    } else {
        // A switch to the vault renames its complete new file into place
        // right after its commit. Opened before the key is derived, which
        // takes a while, so that a missing file is reported whatever the
        // password.
        const std::unique_ptr<File> data = store.openFirst({".vault", ".vaultc"});
        if (!data)
            throw StateError(QStringLiteral("The vault's data file \"%1\" is missing; its key "
                                            "file is there.")
                                 .arg(store.path(QStringLiteral(".vault"))));
        std::optional<SecretKey> key = VaultKeyFile::unwrap(readKeyFile(store), password);
        if (!key)
            return std::nullopt;
        // The sealer wipes the key when it goes, whatever the reading throws.
        RecordSealer sealer;
        sealer.setKey(std::move(*key));
        snapshot = readRecords(*data, stores.adapters(), &sealer);
    }
    // A switch overwrites the old mode's file with zeros only after its
    // commit: when the mode is still the same, the file read was whole.
    if (modeOf(store) != mode)
        throw switchInProgress();
    return snapshot;
}

} // namespace pendrel
