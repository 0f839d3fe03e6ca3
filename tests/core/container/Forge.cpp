/*
 * Builds encrypted containers with chosen contents for the tests. forgeContainer encrypts whole
 * blocks with AES-256-CBC under a key derived from the password and the fixed header's salt, then
 * withHmac appends an HMAC-SHA256 over header and ciphertext. The result is 34 header bytes, the
 * ciphertext and 32 digest bytes, so 32 bytes of input give 98.
 */
#include "Forge.h"

#include "container/RNCryptor.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>
#include <memory>

namespace pendrel::test {

namespace {
const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}
} // namespace

QByteArray forgedHeader()
{
    // Offsets the code below relies on: cipher salt at 2, HMAC salt at 10, both of 8 bytes, then
    // the 16-byte IV at 18.
    return QByteArray::fromHex("0301"
                               "1111111111111111"
                               "2222222222222222"
                               "33333333333333333333333333333333");
}

QByteArray withHmac(const QString &password, const QByteArray &body)
{
    const QByteArray key = RNCryptor::generateKey(password, body.mid(10, 8));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_NE(HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), bytesOf(body),
                   static_cast<size_t>(body.size()), digest, &length),
              nullptr);
    return body + QByteArray(reinterpret_cast<const char *>(digest), length);
}

QByteArray forgeContainer(const QString &password, const QByteArray &decrypted)
{
    // With padding off, EVP_EncryptFinal_ex fails on a partial block.
    EXPECT_EQ(decrypted.size() % 16, 0) << "forge whole blocks only";
    const QByteArray header = forgedHeader();
    const QByteArray key = RNCryptor::generateKey(password, header.mid(2, 8));
    const QByteArray iv = header.mid(18, 16);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    // EVP_EncryptUpdate may need up to one block beyond its input, so there is spare room that
    // truncate cuts off afterwards.
    QByteArray ciphertext(decrypted.size() + 16, '\0');
    auto *out = reinterpret_cast<unsigned char *>(ciphertext.data());
    int written = 0;
    int tail = 0;
    EXPECT_EQ(
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv)),
        1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(context.get(), 0), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out, &written, bytesOf(decrypted),
                                static_cast<int>(decrypted.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out + written, &tail), 1);
    ciphertext.truncate(written + tail);
    return withHmac(password, header + ciphertext);
}

} // namespace pendrel::test
