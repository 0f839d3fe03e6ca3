#include "store/FrameFormat.h"

#include <zlib.h>

namespace pendrel::frame {

quint32 checksum(QByteArrayView bytes, quint32 before)
{
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    return static_cast<quint32>(crc32_z(before, data, static_cast<z_size_t>(bytes.size())));
}

} // namespace pendrel::frame
