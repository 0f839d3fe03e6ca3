#pragma once
// What a stored record needs from the store that holds it: a way to write
// itself back under its key and a way to remove its key. The account store
// implements it; the record only ever sees this interface.

#include "collections/RecordKey.h"

#include <functional>
#include <memory>

namespace pendrel {

class OTPCollection;
class PendrelError;

// The outcome of a save that was not awaited: null when it was written, the
// failure otherwise (the record then holds again what its store holds).
using SaveDone = std::function<void(const PendrelError *failure)>;

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Stores the record under the key, replacing what was there.
    virtual void put(const RecordKey &key, std::shared_ptr<OTPCollection> record) = 0;

    // Stores the record under the key later in this event-loop turn, with
    // every other save begun in the same turn, and tells `done` the outcome
    // from the event loop afterwards.
    virtual void putSoon(const RecordKey &key, std::shared_ptr<OTPCollection> record,
                         SaveDone done) = 0;

    // Removes the key; the record that held it becomes detached.
    virtual void remove(const RecordKey &key) = 0;
};

} // namespace pendrel
