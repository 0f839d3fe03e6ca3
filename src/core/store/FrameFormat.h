#pragma once
// The layout of the store's data file: a plain sequence of frames, no header.
//
//   offset 0      4 bytes  frame length L (whole frame, little-endian)
//   offset 4      1 byte   key type: 0 integer key, 1 text key
//   offset 5      key      integer: 4 bytes unsigned; text: 1 length byte n, n bytes UTF-8
//   after key     value    one type code byte and its payload; absent in a deletion frame
//   offset L - 4  4 bytes  CRC-32 (zlib) of the first L - 4 bytes
//
// Value type codes 0 to 31 belong to the format; a record written by the
// codec with typeId t has the code t + 32.

#include <QByteArrayView>
#include <QtGlobal>

namespace pendrel::frame {

constexpr quint32 lengthSize = 4;
constexpr quint32 checksumSize = 4;
// The length field and the checksum: the smallest length a sound frame can declare.
constexpr quint32 minimumLength = lengthSize + checksumSize;

constexpr quint8 integerKey = 0;
constexpr quint8 textKey = 1;
constexpr int maxTextKeyBytes = 255;

constexpr quint8 noneCode = 0;
constexpr quint8 integerCode = 1;
constexpr quint8 booleanCode = 3;
constexpr quint8 textCode = 4;
constexpr quint8 dateTimeCode = 18;
constexpr quint8 firstRecordCode = 32;
constexpr int maxTypeId = 223;

// Integers travel as doubles, which hold every integer exactly up to 2^53.
constexpr qint64 maxExactInteger = qint64(1) << 53;

// The size of the key type and key at the start of a frame's contents (the
// bytes between its length field and its checksum), or -1 when the key type
// is unknown or the key runs past the contents.
qsizetype keySize(QByteArrayView contents);

// CRC-32 as zlib computes it (reflected 0xEDB88320, initial and final xor 0xFFFFFFFF).
// Bytes read in pieces continue the checksum of the pieces before them.
quint32 checksum(QByteArrayView bytes, quint32 before = 0);

} // namespace pendrel::frame
