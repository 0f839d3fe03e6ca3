#include "vault/VaultKeyFile.h"

#include "common/Errors.h"
#include "vault/Sodium.h"

#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pendrel {

namespace {

constexpr char magic[] = "PDRLVKEY";
constexpr qsizetype magicSize = 8;
constexpr char version = 1;
constexpr char kdfArgon2id = 1;

constexpr qsizetype versionAt = 8;
constexpr qsizetype kdfAt = 9;
constexpr qsizetype reservedAt = 10;
constexpr qsizetype passesAt = 12;
constexpr qsizetype memoryAt = 16;
constexpr qsizetype saltAt = 24;
constexpr qsizetype nonceAt = 40;
constexpr qsizetype sealedAt = 64;
constexpr qsizetype saltSize = crypto_pwhash_SALTBYTES;
constexpr qsizetype nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype sealedSize = SecretKey::size + crypto_aead_xchacha20poly1305_ietf_ABYTES;

static_assert(saltAt + saltSize == nonceAt);
static_assert(nonceAt + nonceSize == sealedAt);
static_assert(sealedAt + sealedSize == VaultKeyFile::fileSize);
static_assert(SecretKey::size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(VaultKeyFile::maxPasses <= std::numeric_limits<quint32>::max());
static_assert(VaultKeyFile::maxPasses <= crypto_pwhash_OPSLIMIT_MAX);

const unsigned char *bytesAt(QByteArrayView bytes, qsizetype offset)
{
    return reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
}

// Whether libsodium and this format accept the cost. The memory bound also
// keeps the cast to size_t exact where size_t has 32 bits.
bool isAllowed(KdfCost cost)
{
    const quint64 memoryCeiling =
        std::min<quint64>({VaultKeyFile::maxMemoryBytes, crypto_pwhash_MEMLIMIT_MAX,
                           std::numeric_limits<size_t>::max()});
    return cost.passes >= crypto_pwhash_OPSLIMIT_MIN && cost.passes <= VaultKeyFile::maxPasses &&
           cost.memoryBytes >= crypto_pwhash_MEMLIMIT_MIN && cost.memoryBytes <= memoryCeiling;
}

FormatError damaged()
{
    return FormatError(QStringLiteral("The vault key file is damaged or of an unknown version."));
}

// Checks every field before offset 64 and returns the cost; what follows
// (salt, nonce, sealed key) is only checked by opening the key.
KdfCost parse(QByteArrayView file)
{
    if (file.size() != VaultKeyFile::fileSize)
        throw FormatError(QStringLiteral("The vault key file is damaged: it is %1 bytes long "
                                         "instead of %2.")
                              .arg(file.size())
                              .arg(VaultKeyFile::fileSize));
    if (file.first(magicSize) != QByteArrayView(magic, magicSize))
        throw FormatError(QStringLiteral("The file is not a vault key file."));
    if (file[versionAt] != version || file[kdfAt] != kdfArgon2id || file[reservedAt] != 0 ||
        file[reservedAt + 1] != 0)
        throw damaged();
    const KdfCost cost{.passes = qFromLittleEndian<quint32>(bytesAt(file, passesAt)),
                       .memoryBytes = qFromLittleEndian<quint64>(bytesAt(file, memoryAt))};
    if (!isAllowed(cost))
        throw FormatError(QStringLiteral("The vault key file asks for a key derivation cost "
                                         "outside the allowed range."));
    return cost;
}

// The key-encryption key: Argon2id over the password's UTF-8 bytes. Those
// bytes are wiped afterwards, whatever happens; the caller's QString cannot be.
SecretKey deriveKek(const QString &password, QByteArrayView salt, KdfCost cost)
{
    struct WipedUtf8 {
        QByteArray bytes;
        ~WipedUtf8() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
    } utf8{password.toUtf8()};

    return SecretKey::writtenBy([&](unsigned char *kek) {
        if (crypto_pwhash(kek, SecretKey::size, utf8.bytes.constData(),
                          static_cast<unsigned long long>(utf8.bytes.size()), bytesAt(salt, 0),
                          cost.passes, static_cast<size_t>(cost.memoryBytes),
                          crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw StateError(QStringLiteral("The vault key could not be derived from the "
                                            "password: not enough memory."));
        return true;
    });
}

} // namespace

KdfCost KdfCost::standard()
{
    // Argon2id in libsodium 1.0.18 (one lane), best of 3 to 5 runs on the
    // 2-core build machine. Quiet (load about 2): 2 passes × 192 MiB 0.28 to
    // 0.30 s, × 256 MiB 0.37 to 0.38 s, × 320 MiB 0.46 s; 3 passes × 192 MiB
    // 0.39 s, × 256 MiB 0.52 s. Busy with other builds (load about 7): 2
    // passes × 192 MiB 0.44 to 0.51 s, × 256 MiB 0.76 s. The most memory
    // within about 0.4 s on a quiet machine wins, because memory is what
    // makes guessing on graphics cards and dedicated chips expensive.
    return {.passes = 2, .memoryBytes = quint64(256) << 20};
}

KdfCost KdfCost::fastest()
{
    return {.passes = crypto_pwhash_OPSLIMIT_MIN, .memoryBytes = crypto_pwhash_MEMLIMIT_MIN};
}

QByteArray VaultKeyFile::wrap(const SecretKey &dataKey, const QString &password, KdfCost cost)
{
    if (dataKey.isEmpty())
        throw ArgumentError(QStringLiteral("There is no data key to wrap."));
    if (!isAllowed(cost))
        throw ArgumentError(
            QStringLiteral("The key derivation cost is outside the allowed range."));
    initSodium();

    QByteArray file(fileSize, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(file.data());
    std::memcpy(bytes, magic, magicSize);
    file[versionAt] = version;
    file[kdfAt] = kdfArgon2id;
    qToLittleEndian(static_cast<quint32>(cost.passes), bytes + passesAt);
    qToLittleEndian(cost.memoryBytes, bytes + memoryAt);
    randombytes_buf(bytes + saltAt, saltSize);
    randombytes_buf(bytes + nonceAt, nonceSize);

    const SecretKey kek = deriveKek(password, file.sliced(saltAt, saltSize), cost);
    // The whole header, cost included, is bound to the sealed key: a changed
    // byte that would still derive the same key-encryption key is refused too.
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes + sealedAt, nullptr, dataKey.data(),
                                               SecretKey::size, bytes, sealedAt, nullptr,
                                               bytes + nonceAt, kek.data());
    return file;
}

std::optional<SecretKey> VaultKeyFile::unwrap(QByteArrayView file, const QString &password)
{
    const KdfCost cost = parse(file);
    initSodium();
    const SecretKey kek = deriveKek(password, file.sliced(saltAt, saltSize), cost);
    SecretKey dataKey = SecretKey::writtenBy([&](unsigned char *key) {
        return crypto_aead_xchacha20poly1305_ietf_decrypt(
                   key, nullptr, nullptr, bytesAt(file, sealedAt), sealedSize, bytesAt(file, 0),
                   sealedAt, bytesAt(file, nonceAt), kek.data()) == 0;
    });
    if (dataKey.isEmpty())
        return std::nullopt;
    return dataKey;
}

KdfCost VaultKeyFile::costOf(QByteArrayView file)
{
    return parse(file);
}

} // namespace pendrel
