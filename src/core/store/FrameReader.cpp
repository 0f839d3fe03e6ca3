#include "store/FrameReader.h"

#include "io/FileSystem.h"
#include "store/FrameFormat.h"

#include <QtEndian>

#include <algorithm>

namespace pendrel {
namespace {

// The file is read through a window of this size.
constexpr qsizetype windowSize = qsizetype(64) * 1024;

// A frame holding one account is a few hundred bytes. A frame found by
// searching after damage must be no longer than this and have key type 0 or
// 1: it bounds the checksum work at each offset tried, and keeps stray bytes
// from passing for a huge frame that would swallow the sound frames inside it.
constexpr quint32 maxFoundLength = 1024 * 1024;

// Fills `reason` when the caller wants one; building texts would cost more
// than the check itself while searching.
template <typename Describe> quint32 unsound(QString *reason, Describe &&describe)
{
    if (reason)
        *reason = describe();
    return 0;
}

} // namespace

FrameReader::FrameReader(File &file) : _file(file), _size(file.size()) {}

QByteArrayView FrameReader::peek(quint64 offset, qsizetype length)
{
    if (offset >= _size)
        return {};
    const quint64 windowEnd = _windowStart + quint64(_window.size());
    if (offset >= _windowStart && offset + quint64(length) <= windowEnd)
        return QByteArrayView(_window).sliced(qsizetype(offset - _windowStart), length);

    const qsizetype wanted = qsizetype(std::min<quint64>(quint64(windowSize), _size - offset));
    _window.resize(wanted);
    _windowStart = offset;
    _window.resize(_file.readAt(offset, _window.data(), wanted));
    return QByteArrayView(_window).first(std::min(length, _window.size()));
}

QByteArray FrameReader::read(quint64 offset, qsizetype length)
{
    if (length <= windowSize)
        return peek(offset, length).toByteArray();
    QByteArray bytes;
    bytes.reserve(length);
    while (bytes.size() < length) {
        const QByteArrayView piece =
            peek(offset + quint64(bytes.size()), std::min(length - bytes.size(), windowSize));
        if (piece.isEmpty())
            break;
        bytes.append(piece);
    }
    return bytes;
}

quint32 FrameReader::soundFrameAt(quint64 offset, QString *reason)
{
    const quint64 left = _size - offset;
    if (left < frame::lengthSize)
        return unsound(reason, [left] {
            return QStringLiteral("%1 bytes are too few for a frame").arg(left);
        });

    const QByteArrayView head = peek(offset, frame::lengthSize);
    if (head.size() < qsizetype(frame::lengthSize))
        return unsound(reason,
                       [] { return QStringLiteral("the file ends inside a frame length"); });
    const quint32 length = qFromLittleEndian<quint32>(head.data());
    if (length < frame::minimumLength)
        return unsound(reason, [length] {
            return QStringLiteral("the frame length %1 is below %2")
                .arg(length)
                .arg(frame::minimumLength);
        });
    if (quint64(length) > left)
        return unsound(reason, [length] {
            return QStringLiteral("the frame length %1 runs past the end of the file").arg(length);
        });
    const quint64 checkedEnd = offset + length - frame::checksumSize;
    quint32 crc = 0;
    for (quint64 at = offset; at < checkedEnd;) {
        const QByteArrayView piece =
            peek(at, qsizetype(std::min<quint64>(checkedEnd - at, quint64(windowSize))));
        if (piece.isEmpty())
            break;
        crc = frame::checksum(piece, crc);
        at += quint64(piece.size());
    }
    const QByteArrayView stored = peek(checkedEnd, frame::checksumSize);
    if (stored.size() < qsizetype(frame::checksumSize) ||
        qFromLittleEndian<quint32>(stored.data()) != crc)
        return unsound(reason, [] { return QStringLiteral("the checksum does not match"); });
    return length;
}

std::optional<RawFrame> FrameReader::frameAt(quint64 offset, QString *reason)
{
    if (offset >= _size) {
        unsound(reason, [] { return QStringLiteral("the file ends before it"); });
        return std::nullopt;
    }
    const quint32 length = soundFrameAt(offset, reason);
    if (length == 0)
        return std::nullopt;
    RawFrame raw{offset, length,
                 read(offset + frame::lengthSize, qsizetype(length - frame::minimumLength))};
    if (raw.contents.size() != qsizetype(length - frame::minimumLength)) {
        unsound(reason, [] { return QStringLiteral("the file became shorter while it was read"); });
        return std::nullopt;
    }
    return raw;
}

std::optional<RawFrame> FrameReader::next()
{
    while (!_tail && _offset < _size) {
        QString reason;
        if (const quint32 length = soundFrameAt(_offset, &reason)) {
            RawFrame raw{
                _offset, length,
                read(_offset + frame::lengthSize, qsizetype(length - frame::minimumLength))};
            if (raw.contents.size() == qsizetype(length - frame::minimumLength)) {
                _offset += length;
                return raw;
            }
            // The file became shorter after the frame was checked: what is
            // gone from here on is a torn tail.
            _tail = FrameDamage{_offset, _size - _offset,
                                QStringLiteral("the file became shorter while it was read")};
            break;
        }
        const quint64 found = resynchronise(_offset + 1);
        FrameDamage damage{_offset, found - _offset, std::move(reason)};
        if (found == _size) {
            _tail = std::move(damage);
            break;
        }
        _skipped.push_back(std::move(damage));
        _offset = found;
    }
    return std::nullopt;
}

quint64 FrameReader::resynchronise(quint64 from)
{
    quint64 at = from;
    while (at + frame::minimumLength <= _size) {
        // Each offset of the piece whose length field and key type lie in it
        // is sifted here with a few compares; the checksum is computed only
        // for the rare one that passes. That keeps searching through
        // gigabytes of stray bytes near the speed of reading them.
        const QByteArrayView piece =
            peek(at, qsizetype(std::min<quint64>(_size - at, quint64(windowSize))));
        const qsizetype heads = piece.size() - qsizetype(frame::lengthSize);
        if (heads <= 0)
            break; // the file is shorter than it was at the start
        qsizetype i = 0;
        for (; i < heads; ++i) {
            const char *head = piece.data() + i;
            const quint32 length = qFromLittleEndian<quint32>(head);
            if (length == 0)
                break;
            const auto keyType = quint8(head[frame::lengthSize]);
            if (length >= frame::minimumLength && length <= maxFoundLength &&
                quint64(length) <= _size - at - quint64(i) &&
                (keyType == frame::integerKey || keyType == frame::textKey))
                break;
        }
        if (i == heads) {
            at += quint64(heads);
            continue;
        }
        const quint64 candidate = at + quint64(i);
        if (qFromLittleEndian<quint32>(piece.data() + i) == 0) {
            // No offset whose length field lies wholly inside a zero run can
            // start a frame: go on three bytes before its end.
            at = skipZeros(candidate + frame::lengthSize) - (frame::lengthSize - 1);
            continue;
        }
        if (soundFrameAt(candidate, nullptr))
            return candidate;
        at = candidate + 1;
    }
    return _size;
}

quint64 FrameReader::skipZeros(quint64 from)
{
    quint64 at = from;
    while (at < _size) {
        const QByteArrayView piece =
            peek(at, qsizetype(std::min<quint64>(_size - at, quint64(windowSize))));
        if (piece.isEmpty())
            return _size;
        const auto nonZero =
            std::find_if(piece.begin(), piece.end(), [](char byte) { return byte != 0; });
        if (nonZero != piece.end())
            return at + quint64(nonZero - piece.begin());
        at = std::min(_file.nextData(at + quint64(piece.size())), _size);
    }
    return _size;
}

} // namespace pendrel
