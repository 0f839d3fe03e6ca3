/*
 * Builds frames back to back in one buffer. Each frame passes through beginFrame, appendValue and
 * finishFrame in that order, and `start`, the buffer's size before the frame, ties the steps
 * together. A failure cuts the buffer back to `start`, which leaves earlier frames intact.
 */
#include "store/FrameEncoder.h"

#include "common/Errors.h"
#include "store/BinaryWriter.h"
#include "store/FrameFormat.h"
#include "store/FrameSealer.h"
#include "store/RecordAdapter.h"

#include <QtEndian>

namespace pendrel {

namespace {
// Room for a typical write (a few account frames) without growing the buffer.
constexpr qsizetype initialCapacity = 4096;
} // namespace

FrameEncoder::FrameEncoder(const FrameSealer *sealer) : _sealer(sealer)
{
    _buffer.reserve(initialCapacity);
}

void FrameEncoder::beginFrame(const RecordKey &key)
{
    BinaryWriter writer(_buffer);
    writer.writeUint32(0); // the length, filled in by finishFrame
    if (const auto integer = key.integer()) {
        writer.writeByte(frame::integerKey);
        // The cast keeps the low 32 bits: 4294967296 would be stored as key 0, hence the range
        // asked of callers.
        writer.writeUint32(static_cast<quint32>(*integer));
        return;
    }
    // RecordKey holds no text longer than a length byte can say.
    const QByteArray utf8 = key.textValue()->toUtf8();
    writer.writeByte(frame::textKey);
    writer.writeByte(static_cast<quint8>(utf8.size()));
    _buffer.append(utf8);
}

quint32 FrameEncoder::finishFrame(qsizetype start)
{
    // Counts the checksum before it is appended: a plain deletion under an integer key has 9 bytes
    // here and gets length 13.
    const quint64 length = quint64(_buffer.size() - start) + frame::checksumSize;
    if (length > 0xFFFFFFFFu) {
        // Callers run this outside their try blocks, so the frame is cut off here.
        _buffer.truncate(start);
        throw RangeError(QStringLiteral("An account is too large to be stored."));
    }
    // The length must be in place before the checksum is computed, which covers it too.
    qToLittleEndian(static_cast<quint32>(length), _buffer.data() + start);
    const quint32 crc = frame::checksum(QByteArrayView(_buffer).sliced(start));
    BinaryWriter(_buffer).writeUint32(crc);
    return static_cast<quint32>(length);
}

void FrameEncoder::appendValue(qsizetype start, QByteArray &value)
{
    if (!_sealer) {
        _buffer.append(value);
        return;
    }
    // Only the key type and key follow the length field at this point, the same bytes unsealFrame
    // passes as head when opening.
    const QByteArray sealed =
        _sealer->seal(QByteArrayView(_buffer).sliced(start + frame::lengthSize), value);
    // The plain value holds the account's secret; it leaves no copy behind.
    value.fill('\0');
    _buffer.append(sealed);
}

quint32 FrameEncoder::appendPut(const RecordKey &key, const OTPCollection &record,
                                const RecordAdapter &adapter)
{
    const qsizetype start = _buffer.size();
    QByteArray value;
    try {
        beginFrame(key);
        BinaryWriter writer(value);
        // Type id 0 gives code 32, and 223 gives 255, the most a byte holds.
        writer.writeByte(static_cast<quint8>(frame::firstRecordCode + adapter.typeId()));
        adapter.write(writer, record);
        appendValue(start, value);
    } catch (...) {
        value.fill('\0');
        _buffer.truncate(start);
        throw;
    }
    return finishFrame(start);
}

quint32 FrameEncoder::appendDeletion(const RecordKey &key)
{
    const qsizetype start = _buffer.size();
    try {
        beginFrame(key);
        // Unsealed, this adds nothing, and the missing value is what marks a deletion to readHead.
        QByteArray none;
        appendValue(start, none);
    } catch (...) {
        _buffer.truncate(start);
        throw;
    }
    return finishFrame(start);
}

} // namespace pendrel
