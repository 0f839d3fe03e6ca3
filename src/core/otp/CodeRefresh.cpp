#include "otp/CodeRefresh.h"

#include "collections/OTPCollection.h"
#include "otp/OTP.h"
#include "otp/OtpForRecord.h"

namespace pendrel {

FreshCode refreshCode(OTPCollection &record)
{
    const qint64 counterBefore = record.currentCounter;
    FreshCode fresh;
    try {
        if (record.otpType == QLatin1StringView("hotp"))
            record.currentCounter = nextHotpCounter(record.currentCounter);
        fresh.code = generateOTPBasedOnCollection(record);
        if (record.otpType == QLatin1StringView("totp"))
            fresh.secondsLeft = OTP::remainingSeconds(record.periodSeconds);
        else
            record.currentCounter = OTP::lastUsedCounter();
    } catch (...) {
        record.currentCounter = counterBefore;
        throw;
    }

    const QString valueBefore = record.otpValue;
    const bool activeBefore = record.isActive;
    record.otpValue = fresh.code;
    record.isActive = true;
    // A record removed from its store meanwhile has nothing to save into.
    if (!record.isStored())
        return fresh;
    try {
        record.save();
    } catch (const PendrelError &error) {
        // The store refused the new state (e.g. a counter beyond what its
        // file holds): the stored one stands.
        record.currentCounter = counterBefore;
        record.otpValue = valueBefore;
        record.isActive = activeBefore;
        throw CodeNotSavedError(error.message());
    }
    return fresh;
}

} // namespace pendrel
