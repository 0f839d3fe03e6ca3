#pragma once
// Decodes the key and value of a frame whose checksum is sound. Contents
// that cannot be decoded are not a torn tail but a file this program does
// not understand, so they throw (FormatError or RangeError, naming the
// frame's offset) instead of being cut away.

#include "collections/OTPCollection.h"
#include "store/FrameReader.h"

namespace pendrel {

class AdapterRegistry;
class FrameSealer;

struct DecodedFrame {
    RecordKey key = 0;
    bool isDeletion = false;
    // The new record of a put frame; built by decodeFrame only.
    OTPCollectionPtr record;
};

// Throws for a key type other than 0 and 1, a key or value running past the
// checksum, a value that is not a record of a registered codec, and whatever
// the codec refuses. Bytes between the value and the checksum are skipped.
DecodedFrame decodeFrame(const RawFrame &raw, const AdapterRegistry &adapters);

// Reads the frame as decodeFrame does, with the same failures, but builds no
// record: for frames whose record a later frame replaces.
DecodedFrame checkFrame(const RawFrame &raw, const AdapterRegistry &adapters);

// The frame of a sealed store with its value opened: the same offset and
// length, its contents the key followed by the plain value (nothing for a
// deletion). Nullopt when the value fails authentication. Throws FormatError,
// naming the offset, for a key that cannot be read.
std::optional<RawFrame> unsealFrame(const RawFrame &raw, const FrameSealer &sealer);

} // namespace pendrel
