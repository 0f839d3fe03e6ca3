#include "vault/SecretKey.h"

#include "common/Errors.h"
#include "vault/Sodium.h"

#include <sodium.h>

#include <cstring>
#include <utility>

namespace pendrel {

namespace {

// Guarded, locked memory for one key. sodium_malloc places the bytes right
// before a no-access guard page, so an overrun faults instead of reading on.
unsigned char *allocateKey()
{
    initSodium();
    auto *bytes = static_cast<unsigned char *>(sodium_malloc(SecretKey::size));
    if (bytes == nullptr)
        throw StateError(QStringLiteral("No memory could be locked for the vault's key."));
    return bytes;
}

} // namespace

SecretKey::~SecretKey()
{
    wipe();
}

SecretKey::SecretKey(SecretKey &&other) noexcept : _bytes(std::exchange(other._bytes, nullptr)) {}

SecretKey &SecretKey::operator=(SecretKey &&other) noexcept
{
    if (this != &other) {
        wipe();
        _bytes = std::exchange(other._bytes, nullptr);
    }
    return *this;
}

SecretKey SecretKey::random()
{
    return writtenBy([](unsigned char *bytes) {
        randombytes_buf(bytes, size);
        return true;
    });
}

SecretKey SecretKey::copyOf(QByteArrayView bytes)
{
    if (bytes.size() != qsizetype(size))
        throw ArgumentError(
            QStringLiteral("A key must be %1 bytes long, not %2.").arg(size).arg(bytes.size()));
    return writtenBy([bytes](unsigned char *key) {
        std::memcpy(key, bytes.data(), size);
        return true;
    });
}

SecretKey SecretKey::writtenBy(const std::function<bool(unsigned char *bytes)> &write)
{
    SecretKey key;
    key._bytes = allocateKey();
    if (!write(key._bytes)) // an exception leaves through ~SecretKey, which wipes
        return SecretKey();
    // Read-only from here on: a stray write faults instead of changing the key.
    sodium_mprotect_readonly(key._bytes);
    return key;
}

void SecretKey::wipe()
{
    // sodium_free makes the bytes writable again, zeroes them, unlocks and
    // frees them.
    if (_bytes != nullptr)
        sodium_free(std::exchange(_bytes, nullptr));
}

} // namespace pendrel
