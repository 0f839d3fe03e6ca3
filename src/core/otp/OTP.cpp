#include "otp/OTP.h"

#include "common/Diagnostics.h"
#include "common/Errors.h"
#include "otp/Base32.h"
#include "otp/CodeKey.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <optional>

namespace pendrel {

namespace {

constexpr int maxDigits = 18; // 10^19 does not fit in 64 bits

QString periodTooSmallMessage()
{
    return QStringLiteral("The period must be at least 1 second.");
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
}

// Wipes a key buffer however the scope is left.
class WipeOnExit {
public:
    explicit WipeOnExit(QByteArray &bytes) : _bytes(bytes) {}
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;
    ~WipeOnExit() { wipe(_bytes); }

private:
    QByteArray &_bytes;
};

struct Digest {
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    size_t size = 0;
};

// HMAC with one context per hash function and thread, kept between codes:
// creating and configuring a context costs more than the HMAC itself. The
// digest is set on a context's first init only; later inits pass just the
// new key. A context keeps the last key's HMAC state until its next use and
// is freed, which clears it, when the thread ends.
class HmacContexts {
public:
    HmacContexts() = default;
    HmacContexts(const HmacContexts &) = delete;
    HmacContexts &operator=(const HmacContexts &) = delete;
    ~HmacContexts()
    {
        for (EVP_MAC_CTX *context : _contexts)
            EVP_MAC_CTX_free(context);
        EVP_MAC_free(_mac);
    }

    Digest compute(Algorithm hash, const QByteArray &key, const unsigned char *message,
                   size_t messageSize)
    {
        // EVP_MAC_init with a null key keeps the previous key, so an empty
        // key must still come with a valid pointer.
        static const unsigned char emptyKey = 0;
        const auto *keyBytes =
            key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char *>(key.constData());

        // A new context gets the digest with its first key; later inits
        // change only the key.
        EVP_MAC_CTX *&context = _contexts[static_cast<size_t>(hash)];
        OSSL_PARAM digestParams[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                             const_cast<char *>(digestName(hash)), 0),
            OSSL_PARAM_construct_end()};
        const OSSL_PARAM *params = nullptr;
        if (!context) {
            context = EVP_MAC_CTX_new(mac());
            params = digestParams;
        }

        Digest digest;
        const bool ok =
            context &&
            EVP_MAC_init(context, keyBytes, static_cast<size_t>(key.size()), params) == 1 &&
            EVP_MAC_update(context, message, messageSize) == 1 &&
            EVP_MAC_final(context, digest.bytes.data(), &digest.size, digest.bytes.size()) == 1;
        if (!ok) {
            // Start over with a fresh context next time rather than trust one
            // left half-configured.
            EVP_MAC_CTX_free(context);
            context = nullptr;
            throw PendrelError(QStringLiteral("The code could not be computed."));
        }
        return digest;
    }

private:
    EVP_MAC *mac()
    {
        if (!_mac)
            _mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        return _mac;
    }

    EVP_MAC *_mac = nullptr;
    std::array<EVP_MAC_CTX *, allAlgorithms.size()> _contexts{};
};

thread_local HmacContexts hmacContexts;

// 10 to the power of the code length, the length below 1 counting as 6.
qint64 codeModulus(qint64 length)
{
    static constexpr std::array<qint64, maxDigits + 1> powers = [] {
        std::array<qint64, maxDigits + 1> table{};
        qint64 power = 1;
        for (qint64 &entry : table) {
            entry = power;
            power = power < 1'000'000'000'000'000'000 ? power * 10 : power;
        }
        return table;
    }();
    const qint64 digits = length < 1 ? 6 : length;
    if (digits > maxDigits)
        throw ArgumentError(QStringLiteral("Digits must be 18 or fewer."));
    return powers[static_cast<size_t>(digits)];
}

// Pads to the length the caller asked for, not the 6 that stands in for
// lengths below 1: such codes are shown unpadded.
QString padCode(qint64 code, qint64 length)
{
    // Written straight into one string, as this runs for every code shown.
    // Codes are never negative and have at most 18 digits.
    std::array<char16_t, maxDigits> digits{};
    qsizetype count = 0;
    do {
        digits[static_cast<size_t>(count++)] = static_cast<char16_t>(u'0' + code % 10);
        code /= 10;
    } while (code > 0 && count < maxDigits);
    const qsizetype width = std::max(count, static_cast<qsizetype>(length));
    QString text(width, u'0');
    char16_t *end = reinterpret_cast<char16_t *>(text.data()) + width;
    for (qsizetype i = 0; i < count; ++i)
        *--end = digits[static_cast<size_t>(i)];
    return text;
}

} // namespace

qint64 OTP::generateTOTPCode(const QString &secret, qint64 timeMillis, Algorithm algorithm,
                             qint64 intervalSeconds, qint64 length)
{
    if (intervalSeconds == 0)
        throw ArgumentError(periodTooSmallMessage());
    // Division truncates toward zero. The seconds lie within ±2^63/1000, so
    // even an interval of -1 cannot overflow here.
    const qint64 counter = timeMillis / 1000 / intervalSeconds;
    const qint64 code =
        _generateCode(secret, counter, length, algorithm, algorithmKeyLength(algorithm));
    _lastUsedTime = timeMillis;
    return code;
}

QString OTP::generateTOTPCodeString(const QString &secret, qint64 timeMillis, Algorithm algorithm,
                                    qint64 intervalSeconds, qint64 length)
{
    return padCode(generateTOTPCode(secret, timeMillis, algorithm, intervalSeconds, length),
                   length);
}

qint64 OTP::generateHOTPCode(const QString &secret, qint64 counter, Algorithm algorithm,
                             qint64 length)
{
    return _generateCode(secret, counter, length, algorithm, algorithmKeyLength(algorithm), true);
}

QString OTP::generateHOTPCodeString(const QString &secret, qint64 counter, Algorithm algorithm,
                                    qint64 length)
{
    return padCode(generateHOTPCode(secret, counter, algorithm, length), length);
}

qint64 OTP::remainingSeconds(qint64 intervalSeconds)
{
    if (intervalSeconds == 0)
        throw ArgumentError(periodTooSmallMessage());
    const qint64 seconds = _lastUsedTime / 1000;
    // The seconds are far from INT64_MIN, so % cannot overflow. A negative
    // remainder is lifted by |interval|, written so that an interval of
    // INT64_MIN is never negated.
    qint64 remainder = seconds % intervalSeconds;
    if (remainder < 0)
        remainder = intervalSeconds > 0 ? remainder + intervalSeconds : remainder - intervalSeconds;
    qint64 result = 0;
    if (__builtin_sub_overflow(intervalSeconds, remainder, &result))
        throw RangeError(QStringLiteral("The period is out of range."));
    return result;
}

bool OTP::isBase64Encoded(const QString &text)
{
    std::optional<QByteArray> bytes = Base32::tryDecode(text);
    if (!bytes)
        return false;
    wipe(*bytes);
    return true;
}

qint64 OTP::_generateCode(const QString &secret, qint64 counter, qint64 length, Algorithm hash,
                          qsizetype keyLength, bool isHOTP)
{
    const qint64 modulus = codeModulus(length);
    _lastUsedCounter = counter;

    bool isBase32 = false;
    QByteArray key = _key(secret, isHOTP ? 0 : keyLength, isBase32);
    const WipeOnExit wipeKey(key);
    if (isHOTP && !isBase32)
        _showHOTPWarning(hash);

    const std::array<unsigned char, 8> message = counterMessage(counter);
    const Digest mac = hmacContexts.compute(hash, key, message.data(), message.size());
    return dynamicTruncation(mac.bytes.data(), mac.size) % modulus;
}

qint64 OTP::generateTOTPCode(CodeKey &key, qint64 timeMillis, qint64 intervalSeconds, qint64 length)
{
    if (intervalSeconds == 0)
        throw ArgumentError(periodTooSmallMessage());
    if (!key.isTimeBased())
        throw ArgumentError(QStringLiteral("This key is made for counter-based codes."));
    const qint64 counter = timeMillis / 1000 / intervalSeconds; // as in the secret's overload
    const qint64 modulus = codeModulus(length);
    _lastUsedCounter = counter;
    const qint64 code = key.truncatedMac(counter) % modulus;
    _lastUsedTime = timeMillis;
    return code;
}

QString OTP::generateTOTPCodeString(CodeKey &key, qint64 timeMillis, qint64 intervalSeconds,
                                    qint64 length)
{
    return padCode(generateTOTPCode(key, timeMillis, intervalSeconds, length), length);
}

qint64 OTP::generateHOTPCode(CodeKey &key, qint64 counter, qint64 length)
{
    if (key.isTimeBased())
        throw ArgumentError(QStringLiteral("This key is made for time-based codes."));
    const qint64 modulus = codeModulus(length);
    _lastUsedCounter = counter;
    if (!key.isBase32())
        _showHOTPWarning(key.algorithm());
    return key.truncatedMac(counter) % modulus;
}

QString OTP::generateHOTPCodeString(CodeKey &key, qint64 counter, qint64 length)
{
    return padCode(generateHOTPCode(key, counter, length), length);
}

QByteArray OTP::hmacKey(const QString &secret, Algorithm algorithm, bool timeBased)
{
    bool isBase32 = false;
    return _key(secret, timeBased ? algorithmKeyLength(algorithm) : 0, isBase32);
}

QByteArray OTP::_key(const QString &secret, qsizetype stretchTo, bool &isBase32)
{
    // One decoding serves both as the Base32 test and as the key.
    std::optional<QByteArray> decoded = Base32::tryDecode(secret);
    isBase32 = decoded.has_value();
    if (isBase32)
        return std::move(*decoded);
    QByteArray key = secret.toUtf8();
    if (stretchTo > 0) {
        QByteArray stretched = _padSecret(key, stretchTo);
        key.swap(stretched);
        wipe(stretched);
    }
    return key;
}

QByteArray OTP::_padSecret(const QByteArray &key, qsizetype n)
{
    if (key.size() >= n || key.isEmpty())
        return key;
    // Reserved up front so that no partial copy of the key is left behind
    // in a freed buffer.
    QByteArray stretched;
    stretched.reserve(n);
    while (stretched.size() < n)
        stretched.append(key.constData(), std::min(key.size(), n - stretched.size()));
    return stretched;
}

void OTP::_showHOTPWarning(Algorithm hash)
{
    if (hash == Algorithm::SHA1)
        return;
    diagnostic(QStringLiteral(
        "Using non-SHA1 hashing with HOTP is not part of the RFC for HOTP and may cause "
        "incompatibilities between different library implementatiions. This library attempts to "
        "match behavior with other libraries as best it can."));
}

} // namespace pendrel
