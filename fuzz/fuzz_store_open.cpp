// Opens an account store from arbitrary data-file bytes. The open must
// either succeed or throw a PendrelError; after a successful open, a save and
// a compaction run on whatever was loaded, and the file then opens again
// with the same records.
//
// Random bytes almost never carry a valid checksum, which would keep the
// fuzzer out of the frame decoder. So when the first input byte is odd, the
// rest is taken as frames whose checksums are recomputed before the open.
// When its second bit is set, the store is a vault under a fixed key, and
// (when the first bit is set too) each frame's value is sealed under that
// key before its checksum is recomputed, so that the decoder behind the
// sealer is reached as well.

#include "common/Errors.h"
#include "store/FrameFormat.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"
#include "vault/RecordSealer.h"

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

std::shared_ptr<RecordSealer> fixedSealer()
{
    static const std::shared_ptr<RecordSealer> sealer = [] {
        auto made = std::make_shared<RecordSealer>();
        made->setKey(SecretKey::copyOf(QByteArray(int(SecretKey::size), 'k')));
        return made;
    }();
    return sealer;
}

// The frames of `file` as far as their length fields go, each with its value
// sealed (the key bytes stay in the clear); the checksums are recomputed
// afterwards. Bytes after the last whole frame stay as they are.
QByteArray sealFrames(const QByteArray &file)
{
    QByteArray sealed;
    qsizetype at = 0;
    while (file.size() - at >= 8) {
        const quint32 length = qFromLittleEndian<quint32>(file.constData() + at);
        if (length < 8 || length > quint64(file.size() - at))
            break;
        const QByteArrayView contents(file.constData() + at + 4, qsizetype(length) - 8);
        // An unreadable key stays as it is, with nothing sealed behind it.
        const qsizetype keySize = frame::keySize(contents);
        const qsizetype head = keySize < 0 ? contents.size() : keySize;
        const QByteArray value = fixedSealer()->seal(contents.first(head), contents.sliced(head));
        QByteArray frame(4, '\0');
        frame.append(contents.first(head)).append(value).append(4, '\0');
        qToLittleEndian(quint32(frame.size()), frame.data());
        sealed.append(frame);
        at += qsizetype(length);
    }
    return sealed + file.sliced(at);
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
    const bool vault = data[0] & 2;
    if (vault && (data[0] & 1))
        file = sealFrames(file);
    if (data[0] & 1)
        fixChecksums(file);
    const QString extension = vault ? QStringLiteral("vault") : QStringLiteral("store");
    const auto format = [&] { return StoreFormat{extension, vault ? fixedSealer() : nullptr}; };

    const QString directory = storeFolder();
    QDir().mkpath(directory);
    // Each open that skips damage keeps a copy of the file; they would pile
    // up. The other format's files would stay beside this one's.
    for (const QString &leftover : QDir(directory).entryList(QDir::Files))
        QFile::remove(directory + QLatin1Char('/') + leftover);
    {
        QFile out(directory + QStringLiteral("/otp_collection.") + extension);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            std::abort();
    }

    qsizetype kept = 0;
    {
        auto layer = newLayer(directory);
        try {
            AccountBox &box = layer->open(QStringLiteral("otp_collection"), format);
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
    if (again->open(QStringLiteral("otp_collection"), format).size() != kept)
        std::abort();
    return 0;
}
