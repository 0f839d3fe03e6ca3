#pragma once
// Reads little-endian numbers and typed values from a bounded byte range,
// such as one frame's contents. Nothing is ever read past the end of the
// range: a value that would run past it throws RangeError; bytes that do not
// have the form a value needs throw FormatError (invalid UTF-8, an unknown
// type code) or RangeError (a number no 64-bit integer can hold).

#include "store/FrameFormat.h"
#include "time/DateTime.h"

#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <variant>

namespace pendrel {

// A text as it stands in a frame: its UTF-8 bytes, already checked to be
// valid. A view into the frame's bytes, valid as long as they are.
struct Utf8Text {
    QByteArrayView bytes;
    // The text, a leading U+FEFF included: it is part of the text, not a marker.
    QString toString() const;
};

// A plain value as it stands in a record's field: none, integer, boolean,
// text or date-time.
using FieldValue = std::variant<std::monostate, qint64, bool, Utf8Text, DateTime>;

class BinaryReader {
public:
    explicit BinaryReader(QByteArrayView data) : _data(data) {}

    qsizetype remaining() const { return _data.size() - _position; }
    qsizetype position() const { return _position; }

    quint8 readByte() { return static_cast<quint8>(*take(1)); }
    quint32 readUint32() { return qFromLittleEndian<quint32>(take(4)); }
    // `length` bytes of UTF-8; throws RangeError when fewer are left and
    // FormatError for invalid UTF-8.
    Utf8Text readUtf8(qint64 length);

    // One typed value (type code and payload) of the codes 0, 1, 3, 4 and 18,
    // without copying texts. Integers come back truncated toward zero; NaN, infinities and values
    // outside the signed 64-bit range throw RangeError.
    FieldValue readValue()
    {
        // Inline: it runs for every field of every frame read at open.
        switch (const quint8 code = readByte()) {
        case frame::noneCode:
            return std::monostate{};
        case frame::integerCode:
            return readIntegerPayload();
        case frame::booleanCode:
            return readByte() != 0;
        case frame::textCode:
            return readUtf8(readUint32());
        case frame::dateTimeCode:
            return readDateTimePayload();
        default:
            throwUnknownCode(code);
        }
    }

private:
    // Small and called for every byte group of every frame read at open,
    // hence here where it can be inlined; the failure is out of line.
    const char *take(qsizetype length)
    {
        if (length < 0 || length > remaining())
            throwPastEnd();
        const char *start = _data.data() + _position;
        _position += length;
        return start;
    }
    [[noreturn]] static void throwPastEnd();
    [[noreturn]] static void throwUnknownCode(quint8 code);
    qint64 readIntegerPayload();
    DateTime readDateTimePayload();

    QByteArrayView _data;
    qsizetype _position = 0;
};

} // namespace pendrel
