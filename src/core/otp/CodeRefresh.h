#pragma once
// Making a fresh code for a stored account, as its card's refresh does: a
// counter-based account moves to its next counter first, and the new code
// is put on show and saved with the record, or not kept at all.

#include "common/Errors.h"

#include <QString>

namespace pendrel {

class OTPCollection;

struct FreshCode {
    QString code;
    // Seconds the code has left (time-based accounts); 0 otherwise.
    qint64 secondsLeft = 0;
};

// The store refused the refreshed record; the record holds its earlier
// counter, code and shown state again. The message is the store's.
class CodeNotSavedError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

// Raises the counter of a "hotp" account, makes the code
// (generateOTPBasedOnCollection), takes the counter the generator used, sets
// otpValue and isActive and saves the record when it is in a store. Throws
// what the generator throws with the record unchanged, and CodeNotSavedError
// when the save fails.
FreshCode refreshCode(OTPCollection &record);

} // namespace pendrel
