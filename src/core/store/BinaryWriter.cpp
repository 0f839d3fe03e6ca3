/*
 * Encodes values at the end of a buffer owned by the caller, in the form BinaryReader::readValue()
 * takes apart. Each typed value starts with its code, and integers and times are then stored as
 * eight-byte doubles. Values that could not be stored exactly are refused before their code is
 * written, since a lone code would make the reader misread what follows.
 */
#include "store/BinaryWriter.h"

#include "common/Errors.h"
#include "store/FrameFormat.h"

#include <QtEndian>
#include <bit>

namespace pendrel {

void BinaryWriter::writeByte(quint8 value)
{
    _out.append(static_cast<char>(value));
}

void BinaryWriter::writeUint32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    _out.append(bytes, sizeof bytes);
}

void BinaryWriter::writeDouble(double value)
{
    char bytes[8];
    qToLittleEndian(std::bit_cast<quint64>(value), bytes);
    _out.append(bytes, sizeof bytes);
}

void BinaryWriter::writeNone()
{
    writeByte(frame::noneCode);
}

void BinaryWriter::writeInteger(qint64 value)
{
    // Both bounds are themselves accepted: 2^53 is stored, 2^53 + 1 is refused because it would
    // round to a neighbour.
    if (value > frame::maxExactInteger || value < -frame::maxExactInteger)
        throw RangeError(
            QStringLiteral("The number %1 is too large to be stored exactly.").arg(value));
    writeByte(frame::integerCode);
    writeDouble(static_cast<double>(value));
}

void BinaryWriter::writeBoolean(bool value)
{
    writeByte(frame::booleanCode);
    writeByte(value ? 1 : 0);
}

void BinaryWriter::writeText(const QString &value)
{
    if (!QStringView(value).isValidUtf16())
        throw ArgumentError(
            QStringLiteral("A text holds a broken character and cannot be stored."));
    // The length prefix counts UTF-8 bytes, not QString units: "é" is one unit but two bytes, so
    // the prefix is 2 and the whole value takes 1 + 4 + 2 = 7 bytes.
    const QByteArray utf8 = value.toUtf8();
    if (quint64(utf8.size()) > 0xFFFFFFFFu)
        throw RangeError(QStringLiteral("A text is too long to be stored."));
    writeByte(frame::textCode);
    writeUint32(static_cast<quint32>(utf8.size()));
    _out.append(utf8);
}

void BinaryWriter::writeDateTime(const DateTime &value)
{
    const qint64 millis = value.millisSinceEpoch();
    if (millis > frame::maxExactInteger || millis < -frame::maxExactInteger)
        throw RangeError(QStringLiteral("The time %1 ms is too far from 1970 to be stored exactly.")
                             .arg(millis));
    writeByte(frame::dateTimeCode);
    writeDouble(static_cast<double>(millis));
    // Any nonzero flag reads back as UTC.
    writeByte(value.isUtc ? 1 : 0);
}

} // namespace pendrel
