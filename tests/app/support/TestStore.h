#pragma once
// A real account store in a fresh temporary folder for one test: points the
// process-wide store layer at the folder, registers the record codec, opens
// "otp_collection" and closes it again when the test ends.

#include "store/AccountBox.h"

#include <QTemporaryDir>
#include <vector>

namespace pendrel::test {

class TestStore {
public:
    TestStore();
    ~TestStore();

    AccountBox &box() const;
    QString directory() const { return _dir.path(); }

    // Adds records one by one; returns their keys.
    std::vector<qint64> add(const std::vector<OTPCollectionPtr> &records);

    // Closes the store and opens it again from its file, as a restart would.
    AccountBox &reopen();

private:
    QTemporaryDir _dir;
};

} // namespace pendrel::test
