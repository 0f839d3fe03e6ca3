/*
 * Overwrites a file in place from one shared zero buffer, then syncs once.
 */
#include "io/ZeroFill.h"

#include "io/FileSystem.h"

#include <algorithm>

namespace pendrel {

namespace {
constexpr quint64 piece = quint64(64) * 1024;
} // namespace

void zeroFill(File &file)
{
    const quint64 size = file.size();
    const QByteArray zeros(qsizetype(std::min(size, piece)), '\0');
    for (quint64 done = 0; done < size;) {
        // Capped so the file never grows: 150 KiB goes out as 64, 64 and 22 KiB.
        const quint64 take = std::min(size - done, piece);
        file.writeAt(done, QByteArrayView(zeros).first(qsizetype(take)));
        done += take;
    }
    file.sync();
}

} // namespace pendrel
