// RNCryptor::decrypt on outside input must never crash: it returns a text or
// none, or throws FormatError / RangeError. The first input byte picks a mode:
//   0: the rest as text (UTF-8, so any character can appear), decrypted as is;
//   1: the rest as text (Latin-1, one character per byte), decrypted as is;
//   2: the base64 of the rest;
//   3: a container with a valid HMAC whose ciphertext decrypts to the rest
//      (or is the rest, when it is not whole blocks), so the block decryption,
//      padding check and UTF-8 decoding see fuzzer-chosen bytes. A text it yields must be the
//      UTF-8 of the rest minus its padding;
//   4: decrypt's base64 step against Qt's strict decoder, whose acceptance it
//      keeps (no key derivation, so this mode runs fast).
// Every decrypt that reaches the HMAC check runs PBKDF2 (~5 ms), so expect few
// executions per second; that is the cost of the format, not of the target.

#include "common/Errors.h"
#include "container/Base64.h"
#include "container/RNCryptor.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

using pendrel::PendrelError;
using pendrel::RNCryptor;

namespace {

const QString password = QStringLiteral("fuzz password");

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

QByteArray header()
{
    static const QByteArray bytes = QByteArray::fromHex("0301"
                                                        "0001020304050607"
                                                        "08090a0b0c0d0e0f"
                                                        "101112131415161718191a1b1c1d1e1f");
    return bytes;
}

// Mode 3: the keys come from the public generateKey, once per process.
QByteArray validContainer(const QByteArray &decrypted)
{
    static const QByteArray encryptionKey = RNCryptor::generateKey(password, header().mid(2, 8));
    static const QByteArray hmacKey = RNCryptor::generateKey(password, header().mid(10, 8));

    QByteArray ciphertext = decrypted;
    if (decrypted.size() % 16 == 0) {
        const QByteArray iv = header().mid(18, 16);
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
            EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        ciphertext = QByteArray(decrypted.size() + 16, '\0');
        int written = 0;
        int tail = 0;
        if (!context ||
            EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(encryptionKey),
                               bytesOf(iv)) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
            EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(ciphertext.data()),
                              &written, bytesOf(decrypted),
                              static_cast<int>(decrypted.size())) != 1 ||
            EVP_EncryptFinal_ex(context.get(),
                                reinterpret_cast<unsigned char *>(ciphertext.data()) + written,
                                &tail) != 1)
            std::abort();
        ciphertext.truncate(written + tail);
    }
    const QByteArray body = header() + ciphertext;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), hmacKey.constData(), static_cast<int>(hmacKey.size()), bytesOf(body),
              static_cast<size_t>(body.size()), digest, &length))
        std::abort();
    return body + QByteArray(reinterpret_cast<const char *>(digest), length);
}

std::optional<QString> decrypt(const QString &text)
{
    try {
        return RNCryptor::decrypt(password, text);
    } catch (const PendrelError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1,
                          static_cast<qsizetype>(size - 1));
    switch (data[0] % 5) {
    case 0:
        decrypt(QString::fromUtf8(rest));
        break;
    case 1:
        decrypt(QString::fromLatin1(rest));
        break;
    case 2:
        decrypt(QString::fromLatin1(rest.toBase64()));
        break;
    case 4: {
        const QString text = QString::fromLatin1(rest);
        auto qt = QByteArray::fromBase64Encoding(rest, QByteArray::Base64Encoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<QByteArray> expected =
            qt && rest.size() % 4 != 1 ? std::optional(qt.decoded) : std::nullopt;
        if (pendrel::base64::decode(text) != expected)
            std::abort();
        break;
    }
    default: {
        const auto text = decrypt(QString::fromLatin1(validContainer(rest).toBase64()));
        if (text) {
            // Only reachable when the rest is whole blocks whose last byte p
            // leaves strict UTF-8 behind.
            const qsizetype p = static_cast<unsigned char>(rest.back());
            if (rest.size() % 16 != 0 || p > rest.size() || text->toUtf8() != rest.chopped(p))
                std::abort();
        }
        break;
    }
    }
    return 0;
}
