#pragma once
// The code generator as the screens use it: from an account record to the
// code text to show, and the next counter of a counter-based account.

#include "otp/Algorithm.h" // getAlgorithmFormValue, for mapping a record's algorithm text

#include <QString>

namespace pendrel {

class OTPCollection;

// The current code of the account: time-based when otpType is exactly
// "totp" (secret upper-cased, the process clock's time), counter-based for
// every other type (secret as stored, currentCounter). Changes nothing in
// the record. Throws ArgumentError for a time-based period of 0 or more than
// 18 digits.
QString generateOTPBasedOnCollection(const OTPCollection &record);

// The time-based code of the account for the moment `timeMillis` (ms since
// the epoch), made as generateOTPBasedOnCollection makes a "totp" account's
// code; for a code other than the current one. Throws as generateTOTPCode does.
QString generateTotpAt(const OTPCollection &record, qint64 timeMillis);

// counter + 1. Throws RangeError when the counter is already the largest
// 64-bit value.
qint64 nextHotpCounter(qint64 counter);

} // namespace pendrel
