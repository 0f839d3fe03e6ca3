/*
 * Keeps record codecs in an array indexed by type id and finds them again by the type code, which
 * is the id plus frame::firstRecordCode. The first codec added is also held apart as the one that
 * writes, so the order of registration matters.
 */
#include "store/AdapterRegistry.h"

#include "common/Errors.h"
#include "store/FrameFormat.h"

namespace pendrel {

void AdapterRegistry::add(std::shared_ptr<const RecordAdapter> adapter)
{
    if (!adapter)
        throw ArgumentError(QStringLiteral("No record codec was given."));
    const int typeId = adapter->typeId();
    if (typeId < 0 || typeId > frame::maxTypeId)
        throw ArgumentError(QStringLiteral("The record codec type %1 is outside 0 to %2.")
                                .arg(typeId)
                                .arg(frame::maxTypeId));
    auto &slot = _byTypeId[static_cast<size_t>(typeId)];
    if (slot)
        throw ArgumentError(
            QStringLiteral("A record codec of type %1 is already registered.").arg(typeId));
    // Copied, not moved, because the pointer may still be needed for _first below.
    slot = adapter;
    if (!_first)
        _first = std::move(adapter);
}

const RecordAdapter *AdapterRegistry::forCode(quint8 code) const
{
    if (code < frame::firstRecordCode)
        return nullptr;
    // No upper check is needed: the highest code, 255, gives 255 - 32 = 223, the last slot.
    return _byTypeId[code - frame::firstRecordCode].get();
}

const RecordAdapter &AdapterRegistry::writer() const
{
    if (!_first)
        throw StateError(QStringLiteral("No record codec is registered for accounts."));
    return *_first;
}

} // namespace pendrel
