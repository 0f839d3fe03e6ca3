// Writes the seed corpus of every fuzz target: small, valid inputs that take
// each target past its first checks, so a short run already reaches the deep
// paths. Run it again after a format change:
//   make_corpus <fuzz/corpus folder> [target...]
// Every file is rewritten from fixed data; only what the formats draw anew
// on each write (record identifiers, container salts and IVs) changes.
// Naming targets after the folder rewrites only theirs.

#include "collections/BackupPayload.h"
#include "container/RNCryptor.h"
#include "import/KeyUri.h"
#include "store/AccountBox.h"
#include "store/OTPCollectionAdapter.h"
#include "store/StoreLayer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <cstdio>
#include <vector>

#include "import/migration.pb.h"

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

// fuzz_store_open: a mode byte (even: checksums as they are; odd: recomputed;
// 3: sealed as a vault's frames, then recomputed) and the data file of a
// store after adds, a save, a removal and a compaction.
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
        write(folder + QStringLiteral("/") + name + QStringLiteral("-vault"),
              QByteArray(1, '\3') + bytes);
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

// fuzz_key_uri: links of both types, with every parameter, encoded labels
// and the writer's own output.
const char *const sampleLinks[] = {
    "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example",
    "otpauth://hotp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&counter=42&digits=8&algorithm=SHA256",
    "otpauth://totp/ACME%20Co%3A%20john%40example.com?secret=jbsw%20y3dp-ehpk3pxp%3D%3D"
    "&algorithm=sha512&period=60",
    "otpauth://totp/J%C3%BCrgen?secret=JBSWY3DPEHPK3PXP&image=x.png",
};

void keyUris(const QString &folder)
{
    int index = 0;
    for (const char *link : sampleLinks)
        write(folder + QStringLiteral("/link-%1").arg(index++), QByteArray(link));
    for (const OTPCollectionPtr &record : sampleRecords())
        write(folder + QStringLiteral("/written-%1").arg(index++),
              keyUriFor(record->fields()).toUtf8());
}

// A migration message of the sample accounts with every algorithm, digit
// count and type, as part `index` of `size`.
QByteArray migrationMessage(int index, int size)
{
    using Payload = migration::MigrationPayload;
    Payload payload;
    payload.set_version(1);
    payload.set_batch_size(size);
    payload.set_batch_index(index);
    payload.set_batch_id(-1234567);
    const struct {
        const char *name;
        const char *issuer;
        Payload::Algorithm algorithm;
        Payload::DigitCount digits;
        Payload::OtpType type;
    } entries[] = {
        {"Example:alice@example.com", "Example", Payload::SHA1, Payload::SIX, Payload::TOTP},
        {"bob", "", Payload::SHA256, Payload::EIGHT, Payload::HOTP},
        {"Z\xC3\xB6\xC3\xAB", "Bank", Payload::SHA512, Payload::DIGIT_COUNT_UNSPECIFIED,
         Payload::OTP_TYPE_UNSPECIFIED},
        {"old", "", Payload::MD5, Payload::SIX, Payload::TOTP},
    };
    for (const auto &entry : entries) {
        Payload::OtpParameters *parameters = payload.add_otp_parameters();
        parameters->set_secret("12345678901234567890");
        parameters->set_name(entry.name);
        parameters->set_issuer(entry.issuer);
        parameters->set_algorithm(entry.algorithm);
        parameters->set_digits(entry.digits);
        parameters->set_type(entry.type);
        if (entry.type == Payload::HOTP)
            parameters->set_counter(42);
    }
    std::string bytes;
    if (!payload.SerializeToString(&bytes))
        throw std::runtime_error("cannot encode a migration message");
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QByteArray migrationLink(const QByteArray &message)
{
    return "otpauth-migration://offline?data=" +
           QUrl::toPercentEncoding(QString::fromLatin1(message.toBase64()));
}

// fuzz_migration_payload: messages (read as such) and their Base64 text
// (read as a link's data).
void migrationPayloads(const QString &folder)
{
    write(folder + QStringLiteral("/whole"), migrationMessage(0, 1));
    write(folder + QStringLiteral("/part-2-of-3"), migrationMessage(1, 3));
    write(folder + QStringLiteral("/whole-base64"), migrationMessage(0, 1).toBase64());
    write(folder + QStringLiteral("/part-base64-encoded"),
          QUrl::toPercentEncoding(QString::fromLatin1(migrationMessage(2, 3).toBase64())));
}

QByteArray aegisExport(const QByteArray &entries)
{
    return R"({"version": 1, "header": {"slots": null, "params": null}, "db": {"version": 2, )"
           R"("entries": [)" +
           entries + "]}}";
}

const QByteArray aegisEntries =
    R"({"type": "totp", "uuid": "01234567-89ab-cdef-0123-456789abcdef", "name": "alice@example.com",)"
    R"( "issuer": "Example", "note": "", "icon": null, "favorite": false,)"
    R"( "info": {"secret": "JBSWY3DPEHPK3PXP", "algo": "SHA1", "digits": 6, "period": 30}},)"
    R"( {"type": "hotp", "name": "bob", "issuer": null,)"
    R"( "info": {"secret": "gezd gnbv gy3t qojq", "algo": "SHA512", "digits": 8, "counter": 42}},)"
    R"( {"type": "steam", "name": "me", "issuer": "Steam",)"
    R"( "info": {"secret": "JBSWY3DP", "algo": "SHA1", "digits": 5, "period": 30}})";

// fuzz_aegis_export: a plain export, an encrypted one and one without entries.
void aegisExports(const QString &folder)
{
    write(folder + QStringLiteral("/plain"), aegisExport(aegisEntries));
    write(folder + QStringLiteral("/empty"), aegisExport({}));
    write(folder + QStringLiteral("/encrypted"),
          R"({"version": 1, "header": {"slots": [{"type": 1, "uuid": "x", "key": "00"}], )"
          R"("params": {"nonce": "00", "tag": "00"}}, "db": "c2VjcmV0IGJ5dGVz"})");
}

// fuzz_import_scan: a file of links, a migration link, an Aegis export and a
// backup, as a user hands them in.
void importFiles(const QString &folder)
{
    QByteArray links = "# exported links\n";
    for (const char *link : sampleLinks)
        links += QByteArray(link) + "\r\n";
    links += "\nnot a link\n";
    write(folder + QStringLiteral("/links"), links);
    write(folder + QStringLiteral("/migration"),
          migrationLink(migrationMessage(0, 2)) + "\n" + migrationLink(migrationMessage(1, 2)));
    write(folder + QStringLiteral("/aegis"), aegisExport(aegisEntries));
    write(folder + QStringLiteral("/backup"),
          RNCryptor::encryptToContainer(containerPassword, writeBackupPayload(sampleRecords())));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus folder> [target...]\n");
        return 2;
    }
    // The targets named after the folder, or all of them.
    QStringList chosen;
    for (int i = 2; i < argc; ++i)
        chosen.append(QString::fromLocal8Bit(argv[i]));
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char *target;
        void (*make)(const QString &);
    } targets[] = {{"fuzz_store_open", storeFiles},
                   {"fuzz_backup_payload", backupPayloads},
                   {"fuzz_rncryptor_decrypt", containers},
                   {"fuzz_base32", setupKeys},
                   {"fuzz_key_uri", keyUris},
                   {"fuzz_migration_payload", migrationPayloads},
                   {"fuzz_aegis_export", aegisExports},
                   {"fuzz_import_scan", importFiles}};
    try {
        for (const auto &target : targets) {
            if (!chosen.isEmpty() && !chosen.contains(QString::fromLatin1(target.target)))
                continue;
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
