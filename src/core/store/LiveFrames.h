#pragma once
// The frames of a data file that stay once every frame is applied in order:
// the last put frame of each key, deletions taken into account. Shared by the
// store's open and by read-only readers, so both see the same records in the
// same file; what to do about damage stays with the caller.

#include "collections/RecordKey.h"
#include "store/FrameReader.h"

#include <map>
#include <optional>

namespace pendrel {

class AdapterRegistry;
class FrameSealer;

struct LiveFrames {
    // The last put frame of every key still present, in key order; in a sealed
    // format with its value opened.
    std::map<RecordKey, RawFrame> live;
    // The end of the last frame read and applied: where sound frames stop.
    quint64 end = 0;
    // Frames that a later frame replaced or deleted.
    qint64 superseded = 0;
    // The largest integer key of a put frame, -1 when there is none.
    qint64 largestKey = -1;
    // Damage that no applied frame follows, running to the end of the file:
    // the reader's torn tail, or a last sealed frame whose value fails
    // authentication.
    std::optional<FrameDamage> tail;
};

// Reads every sound frame of `reader`, which starts at the beginning of a
// file of `fileSize` bytes. Each frame is checked in full (checkFrame), so
// that a frame this program cannot decode throws wherever it lies; with a
// `sealer`, a sealed value that fails authentication throws FormatError,
// naming its offset, unless no sound frame follows it. The damage skipped in
// the middle stays in reader.skipped().
LiveFrames readLiveFrames(FrameReader &reader, quint64 fileSize, const AdapterRegistry &adapters,
                          const FrameSealer *sealer);

} // namespace pendrel
