/*
 * Computes frame checksums and measures the key at the start of a frame's contents.
 */
#include "store/FrameFormat.h"

#include <zlib.h>

namespace pendrel::frame {

quint32 checksum(QByteArrayView bytes, quint32 before)
{
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    return static_cast<quint32>(crc32_z(before, data, static_cast<z_size_t>(bytes.size())));
}

qsizetype keySize(QByteArrayView contents)
{
    qsizetype size = -1;
    if (!contents.isEmpty() && quint8(contents[0]) == integerKey)
        size = 5;
    else if (contents.size() >= 2 && quint8(contents[0]) == textKey)
        size = 2 + qsizetype(quint8(contents[1]));
    // A text key with length byte 3 needs 5 bytes; with only 4 present the result is -1.
    return size <= contents.size() ? size : -1;
}

} // namespace pendrel::frame
