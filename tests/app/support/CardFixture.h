#pragma once
// The set-up the card tests share: fake services with a fake clock, a real
// store in a temporary folder, and records as an earlier session or the setup
// form would have left them.

#include "FakeServices.h"
#include "TestStore.h"

#include "collections/OTPCollection.h"

#include <gtest/gtest.h>

namespace pendrel::test {

class CardFixture : public ::testing::Test {
protected:
    // Moves the clock to the given second of a period (0 = its start).
    void moveToSecondOfPeriod(qint64 second, qint64 period);

    // A stored record, as it would be after some earlier session.
    OTPCollectionPtr stored(OTPCollection::Fields fields);

    // An account the setup form has just saved: its first code generated
    // now, stored, and the mark set to its key.
    OTPCollectionPtr freshlySaved(OTPCollection::Fields fields);

    AppTestEnvironment env;
    TestStore store;
};

} // namespace pendrel::test
