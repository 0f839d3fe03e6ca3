/*
 * Fetches the account box by its fixed name on each call, keeping no reference.
 */
#include "store/Collection.h"

#include "store/StoreLayer.h"

namespace pendrel {

AccountBox &Collection::otpStorageTable()
{
    return StoreLayer::instance().store(QStringLiteral("otp_collection"));
}

} // namespace pendrel
