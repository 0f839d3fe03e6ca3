#pragma once
// A record codec: turns an account record into the payload of its type code
// (typeId + 32) and back. Registered with the store layer before a store opens.

#include "collections/OTPCollection.h"

namespace pendrel {

class BinaryReader;
class BinaryWriter;

class RecordAdapter {
public:
    virtual ~RecordAdapter() = default;

    // 0 to 223; the record's type code in the file is typeId() + 32.
    virtual int typeId() const = 0;

    // Reads one payload into a new detached record. Throws FormatError or
    // RangeError when the payload is not a record of this kind; the reader
    // guarantees that no read goes past the payload's frame.
    virtual OTPCollectionPtr read(BinaryReader &reader) const = 0;

    // Reads the payload as read() does, with the same failures, but builds
    // nothing: for frames that a later frame of the file replaces.
    virtual void check(BinaryReader &reader) const = 0;

    // Appends the record's payload (without the type code). May throw for a
    // value that cannot be stored; the writer then holds a partial payload
    // that the caller discards.
    virtual void write(BinaryWriter &writer, const OTPCollection &record) const = 0;
};

} // namespace pendrel
