#pragma once
// The account store in one of its two modes, and the moves between them.
//
// Plain mode keeps the records in "<name>.store" as plain frames; the app
// password lives elsewhere (the app's preferences). Vault mode keeps them in
// "<name>.vault" with every frame value sealed under a random data key, and
// that key wrapped under the app password in "<name>.vaultkey"; nothing on
// disk then reveals a record or the password. The key file decides the mode.
//
// Turning the vault on or off rewrites every record into the other format
// beside the old file, checks it by reading it back, and then switches with
// one rename or removal of the key file, so that a crash at any point leaves
// the old mode complete or the new one, never neither. The old data file is
// overwritten with zeros before it is deleted (best effort: copies that the
// file system, snapshots or disk backups keep are beyond reach).
//
// Used from one thread.

#include "store/StoreReading.h"
#include "vault/VaultKeyFile.h"

#include <QString>
#include <functional>
#include <memory>

namespace pendrel {

class AccountBox;
class FileSystem;
class RecordSealer;
class StoreLayer;

class AccountVault {
public:
    enum class Mode { Plain, Vault };

    // `stores` must have its directory set; the vault uses its file layer.
    AccountVault(StoreLayer &stores, QString name, KdfCost cost = KdfCost::standard());
    ~AccountVault();
    AccountVault(const AccountVault &) = delete;
    AccountVault &operator=(const AccountVault &) = delete;

    // Finishes or undoes what a crash left of a switch between modes, then
    // opens the store in its mode through the store layer: in plain mode
    // loaded, in vault mode locked (no record loaded until unlock). Throws as
    // StoreLayer::open does, and StateError when the key file is there but
    // the vault's data file is not. With StoreReading::Later a plain store is
    // left unread until read().
    AccountBox &open(StoreReading reading = StoreReading::Now);

    // Reads the records of a plain store that open() left unread; throws as
    // the store's open does for a damaged file. Does nothing otherwise.
    void read();

    Mode mode() const { return _mode; }
    // Vault mode without the data key in memory. Never true in plain mode.
    bool isLocked() const;

    // Vault mode: unwraps the data key with `password` and loads the records.
    // Returns false, with nothing loaded, for a wrong password. Throws as the
    // store's open does for a damaged file (the vault then stays locked).
    // When already unlocked, only checks the password. Throws StateError in
    // plain mode.
    bool unlock(const QString &password);

    // Vault mode: drops every loaded record from memory and wipes the data
    // key. Does nothing when locked or in plain mode.
    void lock();

    // Plain to vault mode (the caller has checked `password` as the app
    // password). `afterSwitch` runs once vault mode is in force on disk, to
    // remove what plain mode kept beside the store (the stored app
    // password); an exception from it is reported as a notice only. Throws
    // StateError in vault mode, IoError when a file cannot be written: the
    // store then stays in plain mode, as it was.
    void turnOn(const QString &password, const std::function<void()> &afterSwitch);

    // Vault to plain mode, after checking `password` against the key file
    // (false, nothing changed, when it does not match). `beforeSwitch` runs
    // just before plain mode comes into force, to store what plain mode needs
    // beside the store (the app password); when it throws, nothing changes.
    // Throws StateError in plain mode or while locked, IoError when a file
    // cannot be written: the store then stays in vault mode, as it was.
    bool turnOff(const QString &password, const std::function<void()> &beforeSwitch);

    // Vault mode: wraps the data key under `newPassword` in place of
    // `oldPassword`, replacing the key file atomically; records are not
    // rewritten. Returns false, nothing changed, when `oldPassword` does not
    // open the key file. Throws IoError when the file cannot be replaced (the
    // old one then stays), StateError in plain mode.
    bool changePassword(const QString &oldPassword, const QString &newPassword);

    // The file names of the mode switch, for tests and the format note.
    QString keyFilePath() const;

private:
    QString path(const QString &suffix) const;
    FileSystem &files() const;
    AccountBox &box() const;
    // Decides the mode and finishes or undoes a switch cut short; runs under
    // the store's lock.
    void settleLeftovers();
    // Overwrites the file with zeros, then deletes it; false when it is missing.
    bool wipeAndRemove(const QString &filePath);
    QByteArray readKeyFile() const;
    // Writes, syncs and reads back "<name>.vaultkey.new"; removes it on failure.
    void writeNewKeyFile(const QByteArray &bytes);

    StoreLayer &_stores;
    QString _name;
    KdfCost _cost;
    Mode _mode = Mode::Plain;
    std::shared_ptr<RecordSealer> _sealer;
};

} // namespace pendrel
