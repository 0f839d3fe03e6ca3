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
    // The record keeps its keyed HMAC context between codes: the screens ask
    // for a code per card and period, and keying costs as much as the code.
    if (record.otpType == QLatin1StringView("totp"))
        return generateTotpAt(record, pendrel::clock().nowMillis());
    CodeKey &key =
        record.codeKey().keyFor(record.secretKey, getAlgorithmFormValue(record.algorithm), false);
    return OTP::generateHOTPCodeString(key, record.currentCounter, record.otpLength);
}

QString generateTotpAt(const OTPCollection &record, qint64 timeMillis)
{
    CodeKey &key =
        record.codeKey().keyFor(record.secretKey, getAlgorithmFormValue(record.algorithm), true);
    return OTP::generateTOTPCodeString(key, timeMillis, record.periodSeconds, record.otpLength);
}

qint64 nextHotpCounter(qint64 counter)
{
    if (counter == std::numeric_limits<qint64>::max())
        throw RangeError(QStringLiteral("This account's counter cannot go any higher."));
    return counter + 1;
}

} // namespace pendrel
