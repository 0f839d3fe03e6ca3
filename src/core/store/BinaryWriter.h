#pragma once
// Appends little-endian numbers and typed values (type code and payload) to
// a byte buffer: the building blocks of frames and of record layouts.
// Every check runs before a byte is appended, so a refused value leaves the
// buffer as it was.

#include "time/DateTime.h"

#include <QByteArray>
#include <QString>

namespace pendrel {

class BinaryWriter {
public:
    explicit BinaryWriter(QByteArray &out) : _out(out) {}

    void writeByte(quint8 value);
    void writeUint32(quint32 value);

    // Typed values, each as its type code followed by its payload.
    void writeNone();
    // Throws RangeError beyond +/-2^53, which a double no longer holds exactly.
    void writeInteger(qint64 value);
    void writeBoolean(bool value);
    // Throws ArgumentError for a text that is not valid UTF-16 (a lone
    // surrogate would come back as a different character) and RangeError for
    // one of 4 GiB of UTF-8 or more.
    void writeText(const QString &value);
    // Whole milliseconds, the microseconds dropped, and the UTC flag.
    void writeDateTime(const DateTime &value);

private:
    void writeDouble(double value);

    QByteArray &_out;
};

} // namespace pendrel
