#pragma once
// A real account store in a fresh temporary folder for one test: points the
// process-wide store layer at the folder, registers the record codec, opens
// "otp_collection" through the app's vault (at libsodium's fastest key
// derivation, so that no test waits on it) and closes both again when the
// test ends.

#include "store/AccountBox.h"

#include <QTemporaryDir>
#include <vector>

namespace pendrel {
class AccountVault;
}

namespace pendrel::test {

class TestStore {
public:
    TestStore();
    ~TestStore();

    AccountBox &box() const;
    AccountVault &vault() const;
    QString directory() const { return _dir.path(); }
    // The folder of the store's files.
    QString databaseDirectory() const;

    // Adds records one by one; returns their keys.
    std::vector<qint64> add(const std::vector<OTPCollectionPtr> &records);

    // Closes the store and opens it again from its files, as a restart
    // would: in vault mode it is then locked.
    AccountBox &reopen();

private:
    void openVault();

    QTemporaryDir _dir;
};

} // namespace pendrel::test
