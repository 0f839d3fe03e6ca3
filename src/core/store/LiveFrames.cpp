#include "store/LiveFrames.h"

#include "common/Errors.h"
#include "store/FrameDecoder.h"

#include <algorithm>

namespace pendrel {

LiveFrames readLiveFrames(FrameReader &reader, quint64 fileSize, const AdapterRegistry &adapters,
                          const FrameSealer *sealer)
{
    // Every sound frame is read in full, so that a frame this program cannot
    // read fails wherever it lies; but only the last put frame of each key,
    // the one that stays, is kept for decoding into a record.
    LiveFrames frames;
    // A sealed frame whose value fails authentication although its checksum
    // is sound: a torn tail if it is the last sound frame, damage that fails
    // the reading if any sound frame follows.
    std::optional<FrameDamage> unopened;
    while (auto raw = reader.next()) {
        if (unopened)
            throw FormatError(QStringLiteral("The frame at byte %1 cannot be read: %2")
                                  .arg(unopened->offset)
                                  .arg(unopened->reason));
        if (sealer) {
            std::optional<RawFrame> opened = unsealFrame(*raw, *sealer);
            if (!opened) {
                unopened = FrameDamage{
                    raw->offset, raw->length,
                    QStringLiteral("its sealed value fails authentication (changed bytes, or "
                                   "a frame moved from another key or another vault)")};
                continue;
            }
            raw = std::move(opened);
        }
        const DecodedFrame frame = checkFrame(*raw, adapters);
        frames.end = raw->offset + raw->length;
        const RecordKey &key = frame.key;
        if (frame.isDeletion) {
            frames.superseded += qint64(frames.live.erase(key));
            continue;
        }
        // Text keys are never handed out, so they take no part in the next one.
        if (const auto integer = key.integer())
            frames.largestKey = std::max(frames.largestKey, *integer);
        if (!frames.live.insert_or_assign(key, std::move(*raw)).second)
            ++frames.superseded;
    }

    frames.tail = reader.tail();
    if (unopened)
        // The size may lag behind a file that a running owner appends to
        // while a reader without the lock reads it.
        frames.tail =
            FrameDamage{unopened->offset,
                        std::max(fileSize, unopened->offset + unopened->length) - unopened->offset,
                        unopened->reason};
    return frames;
}

} // namespace pendrel
