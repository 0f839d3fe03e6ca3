#include "vault/AccountVault.h"

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "io/FileSystem.h"
#include "io/ZeroFill.h"
#include "store/AccountBox.h"
#include "store/StoreLayer.h"
#include "vault/RecordSealer.h"

namespace pendrel {
namespace {

const QString plainExtension = QStringLiteral("store");
const QString vaultExtension = QStringLiteral("vault");

// File names beside "<name>": the data files of both modes with their
// compaction files, the key file, the key file being written, and the plain
// data file set aside while the vault takes its place.
const QString plainData = QStringLiteral(".store");
const QString plainCompaction = QStringLiteral(".storec");
const QString plainSetAside = QStringLiteral(".store.old");
const QString vaultData = QStringLiteral(".vault");
const QString vaultCompaction = QStringLiteral(".vaultc");
const QString keyFile = QStringLiteral(".vaultkey");
const QString newKeyFile = QStringLiteral(".vaultkey.new");

} // namespace

AccountVault::AccountVault(StoreLayer &stores, QString name, KdfCost cost)
    : _stores(stores), _name(name.toLower()), _cost(cost), _sealer(std::make_shared<RecordSealer>())
{
}

AccountVault::~AccountVault() = default;

QString AccountVault::path(const QString &suffix) const
{
    return _stores.directory() + QLatin1Char('/') + _name + suffix;
}

QString AccountVault::keyFilePath() const
{
    return path(keyFile);
}

FileSystem &AccountVault::files() const
{
    return *_stores.files();
}

AccountBox &AccountVault::box() const
{
    return _stores.store(_name);
}

bool AccountVault::isLocked() const
{
    return _mode == Mode::Vault && !_sealer->hasKey();
}

AccountBox &AccountVault::open(StoreReading reading)
{
    return _stores.open(
        _name,
        [this] {
            settleLeftovers();
            return _mode == Mode::Vault ? StoreFormat{vaultExtension, _sealer}
                                        : StoreFormat{plainExtension, nullptr};
        },
        reading);
}

void AccountVault::read()
{
    box().read();
}

void AccountVault::settleLeftovers()
{
    // Runs under the store's lock, before the data file is chosen. Every
    // switch between modes commits with the key file's rename or removal;
    // what else lies about belongs to a switch that a crash cut short on one
    // side of that point or the other.
    FileSystem &fs = files();
    bool changed = wipeAndRemove(path(newKeyFile));
    if (fs.exists(keyFilePath())) {
        _mode = Mode::Vault;
        if (!fs.exists(path(vaultData)) && !fs.exists(path(vaultCompaction)))
            throw StateError(QStringLiteral("The vault's data file \"%1\" is missing; its key "
                                            "file is there. Nothing was changed.")
                                 .arg(path(vaultData)));
        // The plain files of a switch to the vault that was done, or of a
        // switch back that was not.
        changed |= wipeAndRemove(path(plainSetAside));
        changed |= wipeAndRemove(path(plainCompaction));
    } else {
        _mode = Mode::Plain;
        // A switch to the vault that did not reach its commit had set the
        // plain file aside already.
        if (!fs.exists(path(plainData)) && fs.exists(path(plainSetAside))) {
            fs.rename(path(plainSetAside), path(plainData));
            changed = true;
        }
        changed |= wipeAndRemove(path(vaultData));
        changed |= wipeAndRemove(path(vaultCompaction));
    }
    if (changed)
        fs.syncDirectory(_stores.directory());
}

bool AccountVault::wipeAndRemove(const QString &filePath)
{
    FileSystem &fs = files();
    if (!fs.exists(filePath))
        return false;
    zeroFill(*fs.open(filePath, false, false));
    fs.remove(filePath);
    return true;
}

QByteArray AccountVault::readKeyFile() const
{
    return files().openForReading(keyFilePath())->readAll();
}

void AccountVault::writeNewKeyFile(const QByteArray &bytes)
{
    FileSystem &fs = files();
    const QString newPath = path(newKeyFile);
    try {
        const std::unique_ptr<File> file = fs.open(newPath, true, true);
        file->writeAt(0, bytes);
        file->sync();
        if (file->readAll() != bytes)
            throw IoError(QStringLiteral("The vault key file does not read back as written."),
                          newPath, QString());
    } catch (...) {
        try {
            fs.remove(newPath);
        } catch (const PendrelError &) {
            // The next open removes it.
        }
        throw;
    }
}

bool AccountVault::unlock(const QString &password)
{
    if (_mode != Mode::Vault)
        throw StateError(QStringLiteral("The accounts are not kept in a vault."));
    std::optional<SecretKey> key = VaultKeyFile::unwrap(readKeyFile(), password);
    if (!key)
        return false;
    if (!isLocked())
        return true;
    _sealer->setKey(std::move(*key));
    try {
        box().unseal();
    } catch (...) {
        _sealer->forget();
        throw;
    }
    return true;
}

void AccountVault::lock()
{
    if (_mode != Mode::Vault || isLocked())
        return;
    box().seal();
    _sealer->forget();
}

void AccountVault::turnOn(const QString &password, const std::function<void()> &afterSwitch)
{
    if (_mode == Mode::Vault)
        throw StateError(QStringLiteral("The accounts are already kept in a vault."));
    AccountBox &store = box();
    FileSystem &fs = files();

    auto sealer = std::make_shared<RecordSealer>();
    SecretKey dataKey = SecretKey::random();
    const QByteArray keyBytes = VaultKeyFile::wrap(dataKey, password, _cost);
    sealer->setKey(std::move(dataKey));

    store.convert({vaultExtension, sealer}, [&] {
        writeNewKeyFile(keyBytes);
        bool setAside = false;
        try {
            // The plain file steps aside first: once the key file has its
            // name, an open takes the vault, and a plain file under its own
            // name would look like one an older copy of the program made.
            fs.rename(path(plainData), path(plainSetAside));
            setAside = true;
            fs.syncDirectory(_stores.directory());
            fs.rename(path(newKeyFile), keyFilePath());
        } catch (...) {
            try {
                if (setAside)
                    fs.rename(path(plainSetAside), path(plainData));
                fs.remove(path(newKeyFile));
            } catch (const PendrelError &) {
                // The next open puts the plain file back (no key file, the
                // plain file set aside) and removes the new key file.
            }
            throw;
        }
    });
    _sealer = std::move(sealer);
    _mode = Mode::Vault;

    // The vault is in force; what follows only tidies up.
    try {
        wipeAndRemove(path(plainSetAside));
        fs.syncDirectory(_stores.directory());
    } catch (const PendrelError &error) {
        diagnostic(QStringLiteral("The former accounts file could not be cleared away (%1); the "
                                  "next start clears it.")
                       .arg(error.message()));
    }
    try {
        afterSwitch();
    } catch (const PendrelError &error) {
        // The next start clears what plain mode kept.
        diagnostic(error.message());
    }
}

bool AccountVault::turnOff(const QString &password, const std::function<void()> &beforeSwitch)
{
    if (_mode != Mode::Vault)
        throw StateError(QStringLiteral("The accounts are not kept in a vault."));
    if (isLocked())
        throw StateError(QStringLiteral("The vault is locked."));
    if (!VaultKeyFile::unwrap(readKeyFile(), password))
        return false;
    FileSystem &fs = files();
    // Not ours: an older copy of the program may have started a plain store
    // beside the vault. It must not be overwritten.
    if (fs.exists(path(plainData)))
        throw StateError(QStringLiteral("A plain account file is already at \"%1\". Move it away, "
                                        "then try again.")
                             .arg(path(plainData)));

    box().convert({plainExtension, nullptr}, [&] {
        beforeSwitch();
        fs.remove(keyFilePath());
        try {
            fs.syncDirectory(_stores.directory());
        } catch (const PendrelError &error) {
            // After a power cut either the key file is back with the whole
            // vault, or it is gone and the plain file is complete.
            diagnostic(error.message());
        }
    });
    _mode = Mode::Plain;
    _sealer->forget();
    return true;
}

bool AccountVault::changePassword(const QString &oldPassword, const QString &newPassword)
{
    if (_mode != Mode::Vault)
        throw StateError(QStringLiteral("The accounts are not kept in a vault."));
    const std::optional<SecretKey> key = VaultKeyFile::unwrap(readKeyFile(), oldPassword);
    if (!key)
        return false;
    writeNewKeyFile(VaultKeyFile::wrap(*key, newPassword, _cost));
    FileSystem &fs = files();
    try {
        fs.rename(path(newKeyFile), keyFilePath());
    } catch (...) {
        try {
            fs.remove(path(newKeyFile));
        } catch (const PendrelError &) {
            // The next open removes it.
        }
        throw;
    }
    try {
        fs.syncDirectory(_stores.directory());
    } catch (const PendrelError &error) {
        // A power cut may bring the old key file back, and with it the old
        // password: the records are the same under either.
        diagnostic(error.message());
    }
    return true;
}

} // namespace pendrel
