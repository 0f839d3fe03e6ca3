#pragma once
// Shared pieces of the store tests: a temporary store folder with its own
// store layer, and a byte builder that writes data files straight from the
// format table, independent of the store's own encoder.

#include "collections/OTPCollection.h"
#include "store/AccountBox.h"
#include "store/StoreLayer.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace pendrel::test {

// Little-endian bytes as the format table lays them out.
class Bytes {
public:
    Bytes &u8(quint8 value);
    Bytes &u32(quint32 value);
    Bytes &f64(double value);
    Bytes &raw(const QByteArray &bytes);

    // Typed values: type code, then payload.
    Bytes &none() { return u8(0); }
    Bytes &integer(double value) { return u8(1).f64(value); }
    Bytes &boolean(quint8 value) { return u8(3).u8(value); }
    Bytes &text(const QByteArray &utf8) { return u8(4).u32(quint32(utf8.size())).raw(utf8); }
    Bytes &dateTime(double millis, quint8 utc) { return u8(18).f64(millis).u8(utc); }

    QByteArray bytes;
};

// A whole frame around key-and-value bytes: length, contents, zlib CRC-32.
QByteArray frameAround(const QByteArray &contents);
QByteArray intKey(quint32 key);
QByteArray deletionFrame(quint32 key);

// The record payload (after code 32) with all eleven fields, as the record
// layout describes; `skip` leaves one field out.
struct GoldenRecord {
    QByteArray otpType = "totp";
    QByteArray accountName = "alice@example.com";
    QByteArray otpValue = "123456";
    double periodSeconds = 30;
    double currentCounter = 0;
    double otpLength = 6;
    QByteArray secretKey = "JBSWY3DPEHPK3PXP";
    QByteArray algorithm = "SHA1";
    QByteArray issuerName = "Example";
    quint8 isActive = 1;
    std::optional<std::pair<double, quint8>> createdAt{};
    int skip = -1;

    QByteArray payload() const;
    QByteArray putFrame(quint32 key) const;
};

// Recomputes the checksum of the frame at `offset` of a data file.
void fixChecksum(QByteArray &file, qsizetype offset);

// The start offsets of the frames of a sound data file, read from the length fields.
std::vector<qsizetype> frameOffsets(const QByteArray &file);

// The integer keys of the store's records, in the store's order.
std::vector<qint64> keysOf(const AccountBox &box);

OTPCollectionPtr makeAccount(const QString &name,
                             const QString &secret = QStringLiteral("JBSWY3DPEHPK3PXP"));

// A fresh folder with a store layer pointed at <folder>/database.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture();

    // A new layer on the same folder, as after a restart of the program.
    std::unique_ptr<StoreLayer> newLayer(std::shared_ptr<FileSystem> files = nullptr);
    AccountBox &openBox() { return layer->open(QStringLiteral("otp_collection")); }
    void restart(std::shared_ptr<FileSystem> files = nullptr);

    QString databaseDir() const { return _dir.path() + QStringLiteral("/database"); }
    QString dataPath() const { return databaseDir() + QStringLiteral("/otp_collection.store"); }
    QString compactionPath() const { return dataPath() + QLatin1Char('c'); }
    QByteArray readData() const;
    void writeData(const QByteArray &bytes) const;
    qint64 dataSize() const;

    QStringList notices;
    std::unique_ptr<StoreLayer> layer;

private:
    QTemporaryDir _dir;
};

} // namespace pendrel::test
