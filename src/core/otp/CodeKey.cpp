#include "otp/CodeKey.h"

#include "common/Errors.h"
#include "otp/OTP.h"

#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace pendrel {

std::array<unsigned char, 8> counterMessage(qint64 counter)
{
    std::array<unsigned char, 8> message{};
    qToBigEndian(static_cast<quint64>(counter), message.data());
    return message;
}

qint64 dynamicTruncation(const unsigned char *mac, std::size_t size)
{
    // The offset is at most 15 and the digest at least 20 bytes long, so the
    // four bytes read lie inside it.
    const size_t offset = mac[size - 1] & 0x0F;
    return static_cast<qint64>(mac[offset] & 0x7F) << 24 |
           static_cast<qint64>(mac[offset + 1]) << 16 | static_cast<qint64>(mac[offset + 2]) << 8 |
           static_cast<qint64>(mac[offset + 3]);
}

const char *digestName(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::SHA1:
        return "SHA1";
    case Algorithm::SHA256:
        return "SHA256";
    case Algorithm::SHA512:
        return "SHA512";
    }
    Q_UNREACHABLE();
}

CodeKey::CodeKey(const QString &secret, Algorithm algorithm, bool timeBased)
    : _algorithm(algorithm), _timeBased(timeBased)
{
    QByteArray key = OTP::_key(secret, timeBased ? algorithmKeyLength(algorithm) : 0, _isBase32);
    // A null key would leave the context unkeyed, so an empty key still
    // comes with a valid pointer and is set as a key of length 0.
    static const unsigned char emptyKey = 0;
    const auto *keyBytes =
        key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char *>(key.constData());
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(
                               OSSL_MAC_PARAM_DIGEST, const_cast<char *>(digestName(algorithm)), 0),
                           OSSL_PARAM_construct_end()};

    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    _context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    EVP_MAC_free(mac); // the context holds its own reference
    const bool keyed =
        _context && EVP_MAC_init(_context, keyBytes, static_cast<size_t>(key.size()), params) == 1;
    if (!key.isEmpty())
        OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
    if (!keyed) {
        EVP_MAC_CTX_free(_context);
        throw PendrelError(QStringLiteral("The code could not be computed."));
    }
}

CodeKey::~CodeKey()
{
    EVP_MAC_CTX_free(_context);
}

qint64 CodeKey::truncatedMac(qint64 counter)
{
    const std::array<unsigned char, 8> message = counterMessage(counter);
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    size_t size = 0;
    // Without a key, init restarts the HMAC with the key the context holds,
    // which is this secret's: the context is never keyed with another.
    const bool ok = EVP_MAC_init(_context, nullptr, 0, nullptr) == 1 &&
                    EVP_MAC_update(_context, message.data(), message.size()) == 1 &&
                    EVP_MAC_final(_context, mac.data(), &size, mac.size()) == 1;
    if (!ok)
        throw PendrelError(QStringLiteral("The code could not be computed."));
    return dynamicTruncation(mac.data(), size);
}

} // namespace pendrel
