#include "store/FrameReader.h"

#include "store/FrameFormat.h"

#include <QtEndian>

namespace pendrel {

std::optional<RawFrame> FrameReader::stop(QString reason)
{
    _damage = FrameDamage{quint64(_offset), std::move(reason)};
    return std::nullopt;
}

std::optional<RawFrame> FrameReader::next()
{
    if (_damage)
        return std::nullopt;
    const qsizetype left = _data.size() - _offset;
    if (left == 0)
        return std::nullopt;
    if (left < qsizetype(frame::lengthSize))
        return stop(QStringLiteral("%1 bytes are too few for a frame").arg(left));

    const char *start = _data.data() + _offset;
    const quint32 length = qFromLittleEndian<quint32>(start);
    if (length < frame::minimumLength)
        return stop(QStringLiteral("the frame length %1 is below %2")
                        .arg(length)
                        .arg(frame::minimumLength));
    // Compared as 64-bit numbers: `left` bounds every later read.
    if (quint64(length) > quint64(left))
        return stop(
            QStringLiteral("the frame length %1 runs past the end of the file").arg(length));

    const qsizetype checked = qsizetype(length) - qsizetype(frame::checksumSize);
    const quint32 stored = qFromLittleEndian<quint32>(start + checked);
    if (frame::checksum(QByteArrayView(start, checked)) != stored)
        return stop(QStringLiteral("the checksum does not match"));

    RawFrame raw{quint64(_offset), length,
                 QByteArrayView(start + frame::lengthSize, checked - qsizetype(frame::lengthSize))};
    _offset += qsizetype(length);
    return raw;
}

} // namespace pendrel
