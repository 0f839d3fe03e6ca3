#pragma once
// The record codecs known to a store layer, by type code.

#include "store/RecordAdapter.h"

#include <array>
#include <memory>

namespace pendrel {

class AdapterRegistry {
public:
    // Throws ArgumentError for a typeId outside 0 to 223 or one already taken.
    void add(std::shared_ptr<const RecordAdapter> adapter);

    // The codec for a record type code (32 to 255), or null when none is registered.
    const RecordAdapter *forCode(quint8 code) const;

    // The codec that writes account records: the first one registered.
    // Throws StateError when there is none.
    const RecordAdapter &writer() const;

private:
    std::array<std::shared_ptr<const RecordAdapter>, 224> _byTypeId{};
    std::shared_ptr<const RecordAdapter> _first;
};

} // namespace pendrel
