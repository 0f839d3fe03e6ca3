#pragma once
// What a stored record needs from the store that holds it: a way to write
// itself back under its key and a way to remove its key. The account store
// implements it; the record only ever sees this interface.

#include "collections/RecordKey.h"

#include <memory>

namespace pendrel {

class OTPCollection;

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Stores the record under the key, replacing what was there.
    virtual void put(const RecordKey &key, std::shared_ptr<OTPCollection> record) = 0;

    // Removes the key; the record that held it becomes detached.
    virtual void remove(const RecordKey &key) = 0;
};

} // namespace pendrel
