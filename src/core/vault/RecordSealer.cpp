#include "vault/RecordSealer.h"

#include "common/Errors.h"
#include "vault/Sodium.h"

#include <sodium.h>

#include <limits>

namespace pendrel {

static_assert(RecordSealer::nonceSize == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(RecordSealer::tagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(SecretKey::size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

namespace {

// libsodium reads no byte of an empty range, but an empty view may carry a
// null pointer; this keeps every pointer handed over valid.
const unsigned char *bytesOf(QByteArrayView bytes)
{
    static const unsigned char none = 0;
    return bytes.isEmpty() ? &none : reinterpret_cast<const unsigned char *>(bytes.data());
}

unsigned char *bytesOf(QByteArray &bytes)
{
    return reinterpret_cast<unsigned char *>(bytes.data());
}

StateError noKey()
{
    return StateError(QStringLiteral("The vault is locked: its key is not in memory."));
}

} // namespace

void RecordSealer::setKey(SecretKey key)
{
    _key = std::move(key);
}

void RecordSealer::forget()
{
    _key.wipe();
}

bool RecordSealer::hasKey() const
{
    return !_key.isEmpty();
}

QByteArray RecordSealer::seal(QByteArrayView head, QByteArrayView value) const
{
    if (_key.isEmpty())
        throw noKey();
    if (value.size() > std::numeric_limits<qsizetype>::max() - overhead)
        throw RangeError(QStringLiteral("The value is too long to be sealed."));
    initSodium();

    QByteArray sealed(overhead + value.size(), Qt::Uninitialized);
    unsigned char *nonce = bytesOf(sealed);
    // A random 24-byte nonce never repeats in practice, so no counter has to
    // be kept (and kept in step across crashes) beside the key.
    randombytes_buf(nonce, nonceSize);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + nonceSize, &written, bytesOf(value), static_cast<unsigned long long>(value.size()),
        bytesOf(head), static_cast<unsigned long long>(head.size()), nullptr, nonce, _key.data());
    Q_ASSERT(written == static_cast<unsigned long long>(value.size() + tagSize));
    return sealed;
}

std::optional<QByteArray> RecordSealer::open(QByteArrayView head, QByteArrayView sealed) const
{
    if (_key.isEmpty())
        throw noKey();
    if (sealed.size() < overhead)
        return std::nullopt;
    initSodium();

    const unsigned char *nonce = bytesOf(sealed);
    const QByteArrayView cipher = sealed.sliced(nonceSize);
    QByteArray value(cipher.size() - tagSize, Qt::Uninitialized);
    unsigned long long read = 0;
    // The tag is checked before anything is decrypted: on failure no byte of
    // the value was written (libsodium zeroes the buffer), so none needs wiping.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            value.isEmpty() ? nullptr : bytesOf(value), &read, nullptr, bytesOf(cipher),
            static_cast<unsigned long long>(cipher.size()), bytesOf(head),
            static_cast<unsigned long long>(head.size()), nonce, _key.data()) != 0)
        return std::nullopt;
    Q_ASSERT(read == static_cast<unsigned long long>(value.size()));
    return value;
}

} // namespace pendrel
