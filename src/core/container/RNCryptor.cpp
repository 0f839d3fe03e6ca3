#include "container/RNCryptor.h"

#include "common/Errors.h"
#include "container/Base64.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

namespace pendrel {

namespace {

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// Every length handed to OpenSSL as an int goes through this check first.
bool fitsInt(qsizetype size)
{
    return size >= 0 && size <= INT_MAX;
}

PendrelError openSslFailure(const char *step)
{
    return PendrelError(QStringLiteral("The password container could not be made: %1 failed.")
                            .arg(QLatin1StringView(step)));
}

// The last check of decrypt: strict UTF-8. Qt's decoder flags overlong forms, surrogates,
// code points beyond U+10FFFF and truncated sequences as errors; an initial
// byte-order mark is kept as U+FEFF, so the text comes back exactly as it went in.
std::optional<QString> decodeStrictUtf8(const SecretBuffer &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes.data(), bytes.size()));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// An upper bound of the UTF-8 length, close enough to size the buffer exactly
// for common text (Qt's requiredSpace is three bytes per unit, and a buffer
// three times the text costs page faults and wiping for nothing). Each unit
// takes at most 3 bytes on its own; a surrogate pair takes 4, counted as 6.
qsizetype utf8Bound(const QString &text)
{
    qsizetype bound = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bound += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    return bound;
}

// The plaintext's UTF-8 in a wiped buffer with room for up to one block of padding.
SecretBuffer encodeUtf8(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    SecretBuffer buffer(utf8Bound(text) + RNCryptor::ivLength);
    char *begin = reinterpret_cast<char *>(buffer.data());
    char *end = encoder.appendToBuffer(begin, text);
    buffer.resize(end - begin);
    return buffer;
}

QString rangeMessage(const char *part)
{
    return QStringLiteral("The container ends before its %1.").arg(QLatin1StringView(part));
}

} // namespace

// --- Parsed forms ------------------------------------------------------------

std::optional<RNCryptorHeader> RNCryptorHeader::fromBuffer(const QByteArray &buffer)
{
    auto byteAt = [&buffer](qsizetype offset, const char *part) {
        if (offset >= buffer.size())
            throw RangeError(rangeMessage(part));
        return static_cast<quint8>(buffer.at(offset));
    };
    auto slice = [&buffer](qsizetype offset, qsizetype count, const char *part) {
        if (buffer.size() < offset + count)
            throw RangeError(rangeMessage(part));
        return buffer.mid(offset, count);
    };

    if (byteAt(RNCryptor::versionOffset, "version byte") != RNCryptor::version)
        return std::nullopt;
    RNCryptorHeader header;
    header.options = byteAt(RNCryptor::optionsOffset, "options byte");
    if (header.options == RNCryptor::passwordOptions) {
        header.encryptionSalt =
            slice(RNCryptor::encryptionSaltOffset, RNCryptor::saltLength, "encryption salt");
        header.hmacSalt = slice(RNCryptor::hmacSaltOffset, RNCryptor::saltLength, "HMAC salt");
        header.iv = slice(RNCryptor::passwordIvOffset, RNCryptor::ivLength, "IV");
        header.length = RNCryptor::passwordHeaderLength;
    } else {
        header.iv = slice(RNCryptor::keyIvOffset, RNCryptor::ivLength, "IV");
        header.length = RNCryptor::keyHeaderLength;
    }
    return header;
}

std::optional<RNCryptorComponents> RNCryptorComponents::fromBuffer(const QByteArray &buffer)
{
    auto header = RNCryptorHeader::fromBuffer(buffer);
    if (!header)
        return std::nullopt;
    const qsizetype size = buffer.size();
    if (size < RNCryptor::hmacLength || size < header->length + RNCryptor::hmacLength)
        throw RangeError(rangeMessage("HMAC"));
    RNCryptorComponents components;
    components.hmac = buffer.right(RNCryptor::hmacLength);
    components.ciphertext =
        buffer.mid(header->length, size - header->length - RNCryptor::hmacLength);
    components.header = std::move(*header);
    return components;
}

// --- Public operations -------------------------------------------------------

QString RNCryptor::encrypt(const QString &password, const QString &plaintext)
{
    return base64::encode(encryptToContainer(password, plaintext));
}

QByteArray RNCryptor::encryptToContainer(const QString &password, const QString &plaintext)
{
    const QByteArray encryptionSalt = generateSalt();
    const QByteArray hmacSalt = generateSalt();
    const QByteArray iv = _generateIv(ivLength);
    SecretBuffer bytes = encodeUtf8(plaintext); // wiped by _encryptContainer once encrypted
    return _encryptContainer(password, bytes, encryptionSalt, hmacSalt, iv);
}

std::optional<QString> RNCryptor::decrypt(const QString &password, const QString &text)
{
    const auto decoded = base64::decode(text);
    if (!decoded)
        throw FormatError(QStringLiteral("The text is not base64."));
    return decryptFromContainer(password, *decoded);
}

std::optional<QString> RNCryptor::decryptFromContainer(const QString &password,
                                                       const QByteArray &container)
{
    std::optional<SecretBuffer> plaintext;
    {
        // Scoped so that the parts of the container are freed before the text is made.
        const auto components = RNCryptorComponents::fromBuffer(container);
        if (!components)
            return std::nullopt;
        plaintext = _decryptContainer(password, *components, container);
    }
    if (!plaintext)
        return std::nullopt;
    return decodeStrictUtf8(*plaintext);
}

QByteArray RNCryptor::generateKey(const QString &password, const QByteArray &salt)
{
    const auto key = _deriveKey(password, salt);
    if (!key)
        throw openSslFailure("PBKDF2");
    return key->toByteArray();
}

QByteArray RNCryptor::generateSalt()
{
    return _generateIv(saltLength);
}

QByteArray RNCryptor::encryptBytes(const QString &password, const QByteArray &plaintext,
                                   const QByteArray &encryptionSalt, const QByteArray &hmacSalt,
                                   const QByteArray &iv)
{
    if (encryptionSalt.size() != saltLength || hmacSalt.size() != saltLength)
        throw ArgumentError(QStringLiteral("A salt must be 8 bytes long."));
    if (iv.size() != ivLength)
        throw ArgumentError(QStringLiteral("The IV must be 16 bytes long."));
    SecretBuffer bytes(plaintext.size() + ivLength);
    if (!plaintext.isEmpty())
        std::memcpy(bytes.data(), plaintext.constData(), static_cast<size_t>(plaintext.size()));
    bytes.resize(plaintext.size());
    return _encryptContainer(password, bytes, encryptionSalt, hmacSalt, iv);
}

std::optional<QByteArray> RNCryptor::decryptBytes(const QString &password,
                                                  const QByteArray &container)
{
    const auto components = RNCryptorComponents::fromBuffer(container);
    if (!components)
        return std::nullopt;
    const auto plaintext = _decryptContainer(password, *components, container);
    if (!plaintext)
        return std::nullopt;
    return plaintext->toByteArray();
}

// --- Container internals -----------------------------------------------------

QByteArray RNCryptor::_encryptContainer(const QString &password, SecretBuffer &plaintext,
                                        const QByteArray &encryptionSalt,
                                        const QByteArray &hmacSalt, const QByteArray &iv)
{
    const auto encryptionKey = _deriveKey(password, encryptionSalt);
    const auto hmacKey = _deriveKey(password, hmacSalt);
    if (!encryptionKey || !hmacKey)
        throw openSslFailure("PBKDF2");

    // One buffer for the whole container: the ciphertext is written in place
    // (with the 16 bytes of room _processBlocks asks for) and the HMAC after it.
    const qsizetype paddedSize = plaintext.size() + ivLength - plaintext.size() % ivLength;
    const qsizetype headerLength = passwordHeaderLength;
    QByteArray container(headerLength + paddedSize + hmacLength, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(container.data());
    out[versionOffset] = version;
    out[optionsOffset] = passwordOptions;
    std::memcpy(out + encryptionSaltOffset, encryptionSalt.constData(), saltLength);
    std::memcpy(out + hmacSaltOffset, hmacSalt.constData(), saltLength);
    std::memcpy(out + passwordIvOffset, iv.constData(), ivLength);
    const bool encrypted = _encryptCore(*encryptionKey, iv, plaintext, out + headerLength);
    Q_ASSERT(!encrypted || plaintext.size() == paddedSize);
    plaintext.clear(); // wiped now, not when the caller lets go of it
    if (!encrypted)
        throw openSslFailure("AES-256-CBC");

    const auto hmac = _generateHmac(*hmacKey, out, headerLength + paddedSize);
    if (!hmac)
        throw openSslFailure("HMAC-SHA256");
    std::memcpy(out + headerLength + paddedSize, hmac->constData(), hmacLength);
    return container;
}

std::optional<SecretBuffer> RNCryptor::_decryptContainer(const QString &password,
                                                         const RNCryptorComponents &components,
                                                         const QByteArray &container)
{
    const RNCryptorHeader &header = components.header;
    // Only the password-based form can be opened with a password.
    if (header.options != passwordOptions || !header.encryptionSalt || !header.hmacSalt)
        return std::nullopt;

    // The HMAC is checked before anything is decrypted: a wrong password ends
    // here, after one derivation. The comparison takes the same time wherever
    // the first differing byte is.
    {
        const auto hmacKey = _deriveKey(password, *header.hmacSalt);
        if (!hmacKey)
            return std::nullopt;
        const auto hmac =
            _generateHmac(*hmacKey, bytesOf(container), container.size() - hmacLength);
        if (!hmac || components.hmac.size() != hmacLength ||
            CRYPTO_memcmp(hmac->constData(), components.hmac.constData(), hmacLength) != 0)
            return std::nullopt;
    }

    // Decrypting and unpadding.
    const auto encryptionKey = _deriveKey(password, *header.encryptionSalt);
    if (!encryptionKey)
        return std::nullopt;
    return _decryptCore(*encryptionKey, header.iv, components.ciphertext);
}

QByteArray RNCryptor::_generateIv(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    if (!fitsInt(length) ||
        RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(length)) != 1)
        throw openSslFailure("the random source");
    return bytes;
}

std::optional<SecretBuffer> RNCryptor::_deriveKey(const QString &password, const QByteArray &salt)
{
    if (!fitsInt(password.size()) || !fitsInt(salt.size()))
        return std::nullopt;
    // One byte per UTF-16 code unit: its low eight bits, not its UTF-8 encoding.
    SecretBuffer passwordBytes(password.size());
    const auto *units = password.utf16();
    for (qsizetype i = 0; i < password.size(); ++i)
        passwordBytes.data()[i] = static_cast<unsigned char>(units[i] & 0xFFu);

    SecretBuffer key(keyLength);
    if (PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char *>(passwordBytes.data()),
                               static_cast<int>(passwordBytes.size()), bytesOf(salt),
                               static_cast<int>(salt.size()), pbkdf2Iterations,
                               static_cast<int>(keyLength), key.data()) != 1)
        return std::nullopt;
    return key;
}

bool RNCryptor::_encryptCore(const SecretBuffer &key, const QByteArray &iv, SecretBuffer &plaintext,
                             unsigned char *out)
{
    _addPkcs7Padding(plaintext);
    return _processBlocks(true, key, iv, plaintext.data(), plaintext.size(), out);
}

std::optional<SecretBuffer> RNCryptor::_decryptCore(const SecretBuffer &key, const QByteArray &iv,
                                                    const QByteArray &ciphertext)
{
    SecretBuffer plaintext(ciphertext.size() + ivLength);
    if (!_processBlocks(false, key, iv, bytesOf(ciphertext), ciphertext.size(), plaintext.data()))
        return std::nullopt;
    plaintext.resize(ciphertext.size());
    if (!_stripPkcs7Padding(plaintext))
        return std::nullopt;
    return plaintext;
}

void RNCryptor::_addPkcs7Padding(SecretBuffer &buffer)
{
    const qsizetype size = buffer.size();
    const qsizetype padding = ivLength - size % ivLength; // 1 to 16
    Q_ASSERT(buffer.capacity() >= size + padding);
    buffer.resize(size + padding);
    std::memset(buffer.data() + size, static_cast<int>(padding), static_cast<size_t>(padding));
}

bool RNCryptor::_stripPkcs7Padding(SecretBuffer &buffer)
{
    // Only the last byte is read, as the format's reference decoder does: the
    // other padding bytes are not examined and p = 0 drops nothing.
    if (buffer.isEmpty())
        return false;
    const qsizetype padding = buffer.data()[buffer.size() - 1];
    if (padding > buffer.size())
        return false;
    buffer.resize(buffer.size() - padding);
    return true;
}

bool RNCryptor::_processBlocks(bool encrypting, const SecretBuffer &key, const QByteArray &iv,
                               const unsigned char *in, qsizetype size, unsigned char *out)
{
    if (size % ivLength != 0 || !fitsInt(size + ivLength) || key.size() != keyLength ||
        iv.size() != ivLength)
        return false;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return false;
    // Our own code pads, so OpenSSL's padding is off and the output has the
    // input's length. Freeing the context wipes its key schedule.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), bytesOf(iv),
                          encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return false;
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &tail) != 1)
        return false;
    return static_cast<qsizetype>(written) + tail == size;
}

std::optional<QByteArray> RNCryptor::_generateHmac(const SecretBuffer &key,
                                                   const unsigned char *data, qsizetype size)
{
    if (!fitsInt(key.size()) || size < 0)
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data,
             static_cast<size_t>(size), digest, &digestLength) == nullptr ||
        digestLength != hmacLength)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(digest), hmacLength);
}

} // namespace pendrel
