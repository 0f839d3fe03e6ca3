#pragma once
// Where the screens reach the account store once start-up has opened it.

namespace pendrel {

class AccountBox;

class Collection {
public:
    // The open store "otp_collection" of the process-wide store layer.
    // Throws StateError when start-up has not opened it.
    static AccountBox &otpStorageTable();
};

} // namespace pendrel
