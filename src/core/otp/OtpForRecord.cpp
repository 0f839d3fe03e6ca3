#include "otp/OtpForRecord.h"

#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "otp/OTP.h"
#include "otp/RecordCodeKey.h"
#include "time/Clock.h"

#include <limits>

namespace pendrel {

QString generateOTPBasedOnCollection(const OTPCollection &record)
{
    const Algorithm algorithm = getAlgorithmFormValue(record.algorithm);
    const bool timeBased = record.otpType == QLatin1StringView("totp");
    // The record keeps its keyed HMAC context between codes: the screens ask
    // for a code per card and period, and keying costs as much as the code.
    CodeKey &key = record.codeKey().keyFor(record.secretKey, algorithm, timeBased);
    if (timeBased)
        return OTP::generateTOTPCodeString(key, pendrel::clock().nowMillis(), record.periodSeconds,
                                           record.otpLength);
    return OTP::generateHOTPCodeString(key, record.currentCounter, record.otpLength);
}

qint64 nextHotpCounter(qint64 counter)
{
    if (counter == std::numeric_limits<qint64>::max())
        throw RangeError(QStringLiteral("This account's counter cannot go any higher."));
    return counter + 1;
}

} // namespace pendrel
