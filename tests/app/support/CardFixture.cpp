/*
 * Places the fake clock within a code period and puts records into the test's store, either as
 * given or with a first code and the last-generated mark.
 */
#include "CardFixture.h"

#include "otp/OtpForRecord.h"
#include "stores/AppStore.h"
#include "time/Clock.h"

namespace pendrel::test {

void CardFixture::moveToSecondOfPeriod(qint64 second, qint64 period)
{
    const qint64 now = pendrel::clock().nowMillis();
    const qint64 into = (now / 1000) % period;
    // The remainder of a negative number is negative in C++, hence the added period: from second
    // 25 to second 5 of 30, -20 becomes 10 seconds ahead.
    const qint64 seconds = ((second - into) % period + period) % period;
    env.time->advance(seconds * 1000 - now % 1000);
}

OTPCollectionPtr CardFixture::stored(OTPCollection::Fields fields)
{
    auto record = OTPCollection::create(std::move(fields));
    store.add({record});
    return record;
}

OTPCollectionPtr CardFixture::freshlySaved(OTPCollection::Fields fields)
{
    auto record = OTPCollection::create(std::move(fields));
    record->otpValue = generateOTPBasedOnCollection(*record);
    record->isActive = true;
    const qint64 key = store.add({record}).front();
    app::AppStore::instance().setLastOTPGenerated(key);
    return record;
}

} // namespace pendrel::test
