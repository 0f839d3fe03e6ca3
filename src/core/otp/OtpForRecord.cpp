#include "otp/OtpForRecord.h"

#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "otp/OTP.h"
#include "time/Clock.h"

#include <limits>

namespace pendrel {

QString generateOTPBasedOnCollection(const OTPCollection &record)
{
    const Algorithm algorithm = getAlgorithmFormValue(record.algorithm);
    if (record.otpType == QLatin1StringView("totp"))
        return OTP::generateTOTPCodeString(record.secretKey.toUpper(), pendrel::clock().nowMillis(),
                                           algorithm, record.periodSeconds, record.otpLength);
    return OTP::generateHOTPCodeString(record.secretKey, record.currentCounter, algorithm,
                                       record.otpLength);
}

qint64 nextHotpCounter(qint64 counter)
{
    if (counter == std::numeric_limits<qint64>::max())
        throw RangeError(QStringLiteral("This account's counter cannot go any higher."));
    return counter + 1;
}

} // namespace pendrel
