/*
 * Builds store data files byte by byte and runs store layers on a temporary folder. GoldenRecord
 * lays out its fields through Bytes, and frameAround puts the length before and the checksum after
 * them. frameOffsets and fixChecksum find their way in finished files by the same length fields.
 * StoreFixture keeps its main layer in a member, and further layers made on the folder report to
 * the same list of notices.
 */
#include "StoreTestSupport.h"

#include "store/OTPCollectionAdapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <bit>
#include <zlib.h>

namespace pendrel::test {

Bytes &Bytes::u8(quint8 value)
{
    bytes.append(char(value));
    return *this;
}

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
Bytes &Bytes::u32(quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return *this;
}

// Writes the bit pattern of the double, lowest byte first, so 1.0 becomes six zero bytes, then F0
// 3F.
Bytes &Bytes::f64(double value)
{
    const auto bits = std::bit_cast<quint64>(value);
    for (int i = 0; i < 8; ++i)
        bytes.append(char((bits >> (8 * i)) & 0xFF));
    return *this;
}

Bytes &Bytes::raw(const QByteArray &more)
{
    bytes.append(more);
    return *this;
}

static quint32 zlibCrc(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

QByteArray frameAround(const QByteArray &contents)
{
    Bytes frame;
    // The length counts itself and the checksum: the 5 bytes of an integer key alone make a frame
    // of 13.
    frame.u32(quint32(4 + contents.size() + 4)).raw(contents);
    // Has to come last, because the checksum covers the length field as well as the contents.
    frame.u32(zlibCrc(frame.bytes));
    return frame.bytes;
}

// A type byte 0, then the key in four bytes: key 7 is 00 07 00 00 00.
QByteArray intKey(quint32 key)
{
    return Bytes().u8(0).u32(key).bytes;
}

// A frame that ends after the key, with no value, marks the key as deleted.
QByteArray deletionFrame(quint32 key)
{
    return frameAround(intKey(key));
}

QByteArray GoldenRecord::payload() const
{
    Bytes out;
    // The number of fields comes first and must match what the loop writes, so skip has to be
    // negative or from 0 to 10.
    out.u8(quint8(skip < 0 ? 11 : 10));
    const auto field = [&](int number) -> Bytes & { return out.u8(quint8(number)); };
    for (int number = 0; number <= 10; ++number) {
        if (number == skip)
            continue;
        switch (number) {
        case 0:
            field(0).text(otpType);
            break;
        case 1:
            field(1).text(accountName);
            break;
        case 2:
            field(2).text(otpValue);
            break;
        case 3:
            field(3).integer(periodSeconds);
            break;
        case 4:
            field(4).integer(currentCounter);
            break;
        case 5:
            field(5).integer(otpLength);
            break;
        case 6:
            field(6).text(secretKey);
            break;
        case 7:
            field(7).text(algorithm);
            break;
        case 8:
            field(8).text(issuerName);
            break;
        case 9:
            field(9).boolean(isActive);
            break;
        // A missing time is written as a none value and still counts as a field; only skip leaves
        // a field out.
        case 10:
            if (createdAt)
                field(10).dateTime(createdAt->first, createdAt->second);
            else
                field(10).none();
            break;
        }
    }
    return out.bytes;
}

QByteArray GoldenRecord::putFrame(quint32 key) const
{
    return frameAround(intKey(key) + Bytes().u8(32).bytes + payload());
}

// For a frame of 13 bytes at offset 20, bytes 20 to 28 are covered and the checksum goes to 29 to
// 32. The length field must be intact, as it decides both ranges.
void fixChecksum(QByteArray &file, qsizetype offset)
{
    const quint32 length = qFromLittleEndian<quint32>(file.constData() + offset);
    const QByteArray covered = file.mid(offset, qsizetype(length) - 4);
    qToLittleEndian(zlibCrc(covered), file.data() + offset + length - 4);
}

std::vector<qint64> keysOf(const AccountBox &box)
{
    std::vector<qint64> keys;
    // Both dereferences require that the records are stored and have integer keys; a text key does
    // not fit here.
    for (const auto &record : box.values())
        keys.push_back(*record->key()->integer());
    return keys;
}

std::vector<qsizetype> frameOffsets(const QByteArray &file)
{
    std::vector<qsizetype> offsets;
    // Every step relies on the length just read, so the bytes must be whole frames; a zero length
    // would keep the loop in place.
    for (qsizetype at = 0; at < file.size();
         at += qFromLittleEndian<quint32>(file.constData() + at))
        offsets.push_back(at);
    return offsets;
}

OTPCollectionPtr makeAccount(const QString &name, const QString &secret)
{
    return OTPCollection::create(
        {.accountName = name, .otpValue = QStringLiteral("000000"), .secretKey = secret});
}

StoreFixture::StoreFixture()
{
    // Gives each test a layer before its body or a derived fixture's members need one.
    restart();
}

std::unique_ptr<StoreLayer> StoreFixture::newLayer(std::shared_ptr<FileSystem> files)
{
    auto fresh = std::make_unique<StoreLayer>(std::move(files));
    fresh->setDirectory(databaseDir());
    fresh->registerAdapter(std::make_shared<OTPCollectionAdapter>());
    // The sink writes into this fixture, so a layer must not outlive it. The member notices is
    // declared before layer and is thus destroyed after it.
    fresh->setNoticeSink([this](const QString &line) { notices.append(line); });
    return fresh;
}

void StoreFixture::restart(std::shared_ptr<FileSystem> files)
{
    layer.reset(); // releases the lock before the new layer takes it
    layer = newLayer(std::move(files));
}

QByteArray StoreFixture::readData() const
{
    QFile file(dataPath());
    // A missing file reads as empty, so callers cannot tell the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void StoreFixture::writeData(const QByteArray &bytes) const
{
    // The folder may not exist yet, as only its parent is made with the fixture.
    QDir().mkpath(databaseDir());
    QFile file(dataPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << dataPath().toStdString();
}

qint64 StoreFixture::dataSize() const
{
    return QFileInfo(dataPath()).size();
}

} // namespace pendrel::test
