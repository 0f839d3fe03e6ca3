// The published RNCryptor v3 vectors (tests/data/rncryptor-v3, see its README).

#include "Printers.h"
#include "VectorFile.h"
#include "container/RNCryptor.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace pendrel;
using namespace pendrel::test;

namespace {

// The plaintext as text when its bytes are strict UTF-8.
std::optional<QString> asUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A text whose UTF-16 code units have the given bytes as their low eight bits:
// under Pendrel's password rule it stands for exactly these bytes.
QString passwordForBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

TEST(RNCryptorVectors, AsciiPasswordContainersDecryptAndAreReproducedByteForByte)
{
    int checked = 0;
    for (const TestVector &v : readVectorFile(QStringLiteral("rncryptor-v3/password"))) {
        const QString password = v.text(QStringLiteral("password"));
        if (!isAscii(password))
            continue; // see NonAsciiPasswordVectorHoldsForItsBytesOnly
        SCOPED_TRACE(v.title().toStdString());
        const QByteArray container = v.hex(QStringLiteral("ciphertext_hex"));
        const QByteArray plaintext = v.hex(QStringLiteral("plaintext_hex"));

        EXPECT_EQ(RNCryptor::encryptBytes(
                      password, plaintext, v.hex(QStringLiteral("enc_salt_hex")),
                      v.hex(QStringLiteral("hmac_salt_hex")), v.hex(QStringLiteral("iv_hex"))),
                  container);
        EXPECT_EQ(RNCryptor::decryptBytes(password, container), plaintext);

        // Text level where the plaintext is UTF-8; otherwise decrypt says none.
        const auto text = asUtf8(plaintext);
        EXPECT_EQ(RNCryptor::decrypt(password, QString::fromLatin1(container.toBase64())), text);
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

TEST(RNCryptorVectors, NonAsciiPasswordVectorHoldsForItsBytesOnly)
{
    // The vector's password bytes are UTF-8; Pendrel takes the low eight bits
    // of each UTF-16 unit, so the literal password opens nothing, while a text
    // whose units carry those bytes reproduces the vector.
    int checked = 0;
    for (const TestVector &v : readVectorFile(QStringLiteral("rncryptor-v3/password"))) {
        const QString password = v.text(QStringLiteral("password"));
        if (isAscii(password))
            continue;
        SCOPED_TRACE(v.title().toStdString());
        const QByteArray container = v.hex(QStringLiteral("ciphertext_hex"));
        const QString sameBytes = passwordForBytes(password.toUtf8());
        EXPECT_EQ(RNCryptor::decryptBytes(password, container), std::nullopt);
        EXPECT_EQ(RNCryptor::decryptBytes(sameBytes, container),
                  v.hex(QStringLiteral("plaintext_hex")));
        EXPECT_EQ(RNCryptor::encryptBytes(sameBytes, v.hex(QStringLiteral("plaintext_hex")),
                                          v.hex(QStringLiteral("enc_salt_hex")),
                                          v.hex(QStringLiteral("hmac_salt_hex")),
                                          v.hex(QStringLiteral("iv_hex"))),
                  container);
        ++checked;
    }
    EXPECT_EQ(checked, 1);
}

TEST(RNCryptorVectors, KdfOfAsciiPasswords)
{
    int checked = 0;
    for (const TestVector &v : readVectorFile(QStringLiteral("rncryptor-v3/kdf"))) {
        const QString password = v.text(QStringLiteral("password"));
        SCOPED_TRACE(v.title().toStdString());
        const QByteArray salt = v.hex(QStringLiteral("salt_hex"));
        const QByteArray key = v.hex(QStringLiteral("key_hex"));
        if (isAscii(password)) {
            EXPECT_EQ(RNCryptor::generateKey(password, salt), key);
            ++checked;
        } else {
            // "Multibyte" and "Mixed language": UTF-8 vectors, not our rule.
            EXPECT_NE(RNCryptor::generateKey(password, salt), key);
            EXPECT_EQ(RNCryptor::generateKey(passwordForBytes(password.toUtf8()), salt), key);
        }
    }
    EXPECT_EQ(checked, 4);
}

TEST(RNCryptorVectors, PasswordBytesAreTheLowEightBitsOfEachUtf16Unit)
{
    const QByteArray salt = QByteArray::fromHex("0102030405060708");
    // Ł is U+0141 and A is U+0041; € is U+20AC and ¬ is U+00AC; 😀 is the
    // surrogate pair D83D DE00, so the bytes 3D 00.
    EXPECT_EQ(RNCryptor::generateKey(QStringLiteral("Łódź"), salt),
              RNCryptor::generateKey(QStringLiteral("Aódz"), salt));
    EXPECT_EQ(RNCryptor::generateKey(QStringLiteral("€"), salt),
              RNCryptor::generateKey(QStringLiteral("¬"), salt));
    EXPECT_EQ(RNCryptor::generateKey(QStringLiteral("😀"), salt),
              RNCryptor::generateKey(passwordForBytes(QByteArray("\x3d\x00", 2)), salt));
    EXPECT_NE(RNCryptor::generateKey(QStringLiteral("Łódź"), salt),
              RNCryptor::generateKey(QStringLiteral("Lódź"), salt));
}

TEST(RNCryptorVectors, KeyBasedContainersYieldNoResult)
{
    int checked = 0;
    for (const TestVector &v : readVectorFile(QStringLiteral("rncryptor-v3/key"))) {
        SCOPED_TRACE(v.title().toStdString());
        const QByteArray container = v.hex(QStringLiteral("ciphertext_hex"));
        ASSERT_GE(container.size(), 50);
        EXPECT_EQ(RNCryptor::decryptBytes(QStringLiteral("thepassword"), container), std::nullopt);
        EXPECT_EQ(RNCryptor::decrypt(QStringLiteral("thepassword"),
                                     QString::fromLatin1(container.toBase64())),
                  std::nullopt);
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}
