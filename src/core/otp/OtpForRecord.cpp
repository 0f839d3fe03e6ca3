#include "otp/OtpForRecord.h"

#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "otp/OTP.h"
#include "time/Clock.h"

#include <limits>

namespace pendrel {

QString generateOTPBasedOnCollection(const OTPCollection &record)
{
    if (record.otpType == QLatin1StringView("totp"))
        return generateTotpAt(record, pendrel::clock().nowMillis());
    return OTP::generateHOTPCodeString(record.secretKey, record.currentCounter,
                                       getAlgorithmFormValue(record.algorithm), record.otpLength);
}

QString generateTotpAt(const OTPCollection &record, qint64 timeMillis)
{
    return OTP::generateTOTPCodeString(record.secretKey.toUpper(), timeMillis,
                                       getAlgorithmFormValue(record.algorithm),
                                       record.periodSeconds, record.otpLength);
}

qint64 nextHotpCounter(qint64 counter)
{
    if (counter == std::numeric_limits<qint64>::max())
        throw RangeError(QStringLiteral("This account's counter cannot go any higher."));
    return counter + 1;
}

} // namespace pendrel
