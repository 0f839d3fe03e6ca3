// Writes the seed corpus of every fuzz target: small, valid inputs that take
// each target past its first checks, so a short run already reaches the deep
// paths. Run it again after a format change:
//   make_corpus <fuzz/corpus folder>
// Every file is rewritten from fixed data; only what the formats draw anew
// on each write (record identifiers, container salts and IVs) changes.

#include "collections/BackupPayload.h"
#include "container/RNCryptor.h"
#include "store/AccountBox.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <vector>

using namespace pendrel;

namespace {

// The password fuzz_rncryptor_decrypt decrypts with.
const QString containerPassword = QStringLiteral("fuzz password");

std::vector<OTPCollectionPtr> sampleRecords()
{
    return {
        OTPCollection::create({.accountName = QStringLiteral("alice@example.com"),
                               .secretKey = QStringLiteral("JBSWY3DPEHPK3PXP"),
                               .issuerName = QStringLiteral("Example"),
                               .createdAt = DateTime::localFromMillis(1700000000000)}),
        OTPCollection::create({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("bob"),
                               .currentCounter = 42,
                               .otpLength = 8,
                               .secretKey = QStringLiteral("12345678901234567890"),
                               .algorithm = QStringLiteral("SHA256")}),
        OTPCollection::create({.accountName = QStringLiteral("Zoë — ünïcode"),
                               .periodSeconds = 60,
                               .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQ"),
                               .algorithm = QStringLiteral("SHA512"),
                               .isActive = false}),
    };
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// fuzz_store_open: a mode byte (even: checksums as they are; odd: recomputed)
// and the data file of a store after adds, a save, a removal and a compaction.
void storeFiles(const QString &folder)
{
    QTemporaryDir scratch;
    const QString directory = scratch.filePath(QStringLiteral("database"));
    QDir().mkpath(directory);
    const QString dataFile = directory + QStringLiteral("/otp_collection.store");

    StoreLayer layer;
    layer.setDirectory(directory);
    layer.registerAdapter(std::make_shared<OTPCollectionAdapter>());
    layer.setNoticeSink([](const QString &) {});
    AccountBox &box = layer.open(QStringLiteral("otp_collection"));

    auto snapshot = [&](const QString &name) {
        QFile file(dataFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the data file");
        const QByteArray bytes = file.readAll();
        write(folder + QStringLiteral("/") + name, QByteArray(1, '\0') + bytes);
        write(folder + QStringLiteral("/") + name + QStringLiteral("-fixed"),
              QByteArray(1, '\1') + bytes);
    };

    snapshot(QStringLiteral("empty"));
    const std::vector<OTPCollectionPtr> records = sampleRecords();
    box.add(records[0]);
    snapshot(QStringLiteral("one"));
    box.addAll({records[1], records[2]});
    records[0]->accountName = QStringLiteral("alice (renamed)");
    records[0]->save();
    box.remove(*records[1]->key());
    snapshot(QStringLiteral("edited"));
    box.compact();
    snapshot(QStringLiteral("compacted"));
}

// fuzz_backup_payload: the writer's own payloads and a hand-written one.
void backupPayloads(const QString &folder)
{
    write(folder + QStringLiteral("/empty"), writeBackupPayload({}).toUtf8());
    write(folder + QStringLiteral("/one"), writeBackupPayload({sampleRecords()[0]}).toUtf8());
    write(folder + QStringLiteral("/three"), writeBackupPayload(sampleRecords()).toUtf8());
    write(folder + QStringLiteral("/spaced"),
          QByteArrayLiteral("[ {\"accountName\": \"x\", \"secretKey\": \"JBSWY3DP\", "
                            "\"otpLength\": 6, \"periodSeconds\": 30} ]\n"));
}

// fuzz_rncryptor_decrypt: one seed per mode (the first byte), each reaching
// the end of its path.
void containers(const QString &folder)
{
    const QString plaintext = writeBackupPayload({sampleRecords()[0]});
    const QByteArray text = RNCryptor::encrypt(containerPassword, plaintext).toLatin1();
    write(folder + QStringLiteral("/text-utf8"), QByteArray(1, '\0') + text);
    write(folder + QStringLiteral("/text-latin1"), QByteArray(1, '\1') + text);
    write(folder + QStringLiteral("/raw-container"),
          QByteArray(1, '\2') + QByteArray::fromBase64(text));
    // Whole blocks ending in valid padding: "[]" and 14 bytes of value 14.
    write(folder + QStringLiteral("/padded-blocks"),
          QByteArray(1, '\3') + QByteArrayLiteral("[]") + QByteArray(14, '\x0e'));
    write(folder + QStringLiteral("/base64"), QByteArray(1, '\4') + text);
}

// fuzz_base32: 8 bytes of counter and 1 of hash, then a setup key.
void setupKeys(const QString &folder)
{
    const char *keys[] = {"JBSWY3DPEHPK3PXP", "jbsw y3dp ehpk 3pxp",
                          "GEZDGNBVGY3TQOJQ====", "12345678901234567890", "MZXW6==="};
    int index = 0;
    for (const char *key : keys) {
        QByteArray prefix(9, '\0');
        qToLittleEndian<qint64>(index * 1000 + 1, prefix.data());
        prefix[8] = char(index);
        write(folder + QStringLiteral("/key-%1").arg(index), prefix + QByteArray(key));
        ++index;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char *target;
        void (*make)(const QString &);
    } targets[] = {{"fuzz_store_open", storeFiles},
                   {"fuzz_backup_payload", backupPayloads},
                   {"fuzz_rncryptor_decrypt", containers},
                   {"fuzz_base32", setupKeys}};
    try {
        for (const auto &target : targets) {
            const QString folder = root.filePath(QString::fromLatin1(target.target));
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            target.make(folder);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make_corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
