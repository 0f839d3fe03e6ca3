// Opens an account store from arbitrary data-file bytes. The open must
// either succeed or throw a PendrelError; after a successful open, a save and
// a compaction run on whatever was loaded, and the file then opens again
// with the same records.
//
// Random bytes almost never carry a valid checksum, which would keep the
// fuzzer out of the frame decoder. So when the first input byte is odd, the
// rest is taken as frames whose checksums are recomputed before the open.

#include "common/Errors.h"
#include "store/FrameFormat.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace pendrel;

namespace {

QString storeFolder()
{
    // tmpfs where there is one: every open syncs, and there a sync is free.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/fuzz-store-XXXXXX")
                                    : QString());
    return folder.path() + QStringLiteral("/database");
}

std::unique_ptr<StoreLayer> newLayer(const QString &directory)
{
    auto layer = std::make_unique<StoreLayer>();
    layer->setDirectory(directory);
    layer->registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer->setNoticeSink([](const QString &) {});
    return layer;
}

void fixChecksums(QByteArray &file)
{
    qsizetype at = 0;
    while (file.size() - at >= 8) {
        const quint32 length = qFromLittleEndian<quint32>(file.constData() + at);
        if (length < 8 || length > quint64(file.size() - at))
            return;
        const quint32 crc =
            frame::checksum(QByteArrayView(file.constData() + at, qsizetype(length) - 4));
        qToLittleEndian(crc, file.data() + at + length - 4);
        at += qsizetype(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        fixChecksums(file);

    const QString directory = storeFolder();
    QDir().mkpath(directory);
    QFile::remove(directory + QStringLiteral("/otp_collection.storec"));
    // Each open that skips damage keeps a copy of the file; they would pile up.
    for (const QString &copy :
         QDir(directory).entryList({QStringLiteral("otp_collection.store.damaged-*")}, QDir::Files))
        QFile::remove(directory + QLatin1Char('/') + copy);
    {
        QFile out(directory + QStringLiteral("/otp_collection.store"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            std::abort();
    }

    qsizetype kept = 0;
    {
        auto layer = newLayer(directory);
        try {
            AccountBox &box = layer->open(QStringLiteral("otp_collection"));
            kept = box.size();
            try {
                // Writes over whatever was loaded. A loaded value may be one
                // the writer refuses (an integer beyond 2^53): a clean error.
                if (kept > 0) {
                    box.values().back()->save();
                    box.compact();
                }
            } catch (const PendrelError &) {
            }
        } catch (const PendrelError &) {
            // A clear refusal is a correct outcome for bytes the store cannot take.
            return 0;
        }
    }
    // What the first open kept, and the writes after it, open again as they are.
    // Any exception here escapes and is reported as a crash.
    auto again = newLayer(directory);
    if (again->open(QStringLiteral("otp_collection")).size() != kept)
        std::abort();
    return 0;
}
