/*
 * Decodes values from a byte range by moving a position forward through it. Numbers and texts are
 * taken through take(), which checks the bounds before it advances. Integers and date-times share
 * one payload form, a little-endian double, which is checked and cut to a whole number here.
 */
#include "store/BinaryReader.h"

#include "common/Errors.h"
#include "common/Utf8.h"
#include "store/FrameFormat.h"

#include <QtEndian>
#include <bit>
#include <cmath>

namespace pendrel {

void BinaryReader::throwPastEnd()
{
    throw RangeError(QStringLiteral("A value runs past the end of its frame."));
}

QString Utf8Text::toString() const
{
    return textFromUtf8(bytes);
}

Utf8Text BinaryReader::readUtf8(qint64 length)
{
    // Tested before take() so that the error can name the length asked for.
    if (length > remaining())
        throw RangeError(
            QStringLiteral("A text of %1 bytes runs past the end of its frame.").arg(length));
    const QByteArrayView bytes(take(length), length);
    // Rejects overlong forms, encoded surrogates, code points past U+10FFFF
    // and sequences cut short, so that every text converts without loss.
    if (!bytes.isValidUtf8())
        throw FormatError(QStringLiteral("A text is not valid UTF-8."));
    return Utf8Text{bytes};
}

qint64 BinaryReader::readIntegerPayload()
{
    const double number = std::bit_cast<double>(qFromLittleEndian<quint64>(take(8)));
    if (!std::isfinite(number))
        throw RangeError(QStringLiteral("A stored number is not finite."));
    // Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. The range check has to come before the
    // cast, which is undefined for a double that does not fit.
    const double whole = std::trunc(number);
    // -2^63 is a double and an integer; 2^63 is a double but no qint64.
    constexpr double limit = 9223372036854775808.0;
    if (whole < -limit || whole >= limit)
        throw RangeError(
            QStringLiteral("A stored number is outside the range of a 64-bit integer."));
    return static_cast<qint64>(whole);
}

DateTime BinaryReader::readDateTimePayload()
{
    // The payload is nine bytes, eight for the milliseconds and one for the flag, and must be read
    // in that order.
    const qint64 millis = readIntegerPayload();
    const bool isUtc = readByte() != 0;
    DateTime value = DateTime::localFromMillis(millis);
    value.isUtc = isUtc;
    return value;
}

void BinaryReader::throwUnknownCode(quint8 code)
{
    throw FormatError(
        QStringLiteral("A value has the type code %1, which this store does not read.").arg(code));
}

} // namespace pendrel
