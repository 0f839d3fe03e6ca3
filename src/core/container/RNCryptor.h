#pragma once
// The password container: the RNCryptor data format version 3
// in its password-based form. AES-256-CBC with PKCS#7 padding under a key
// derived with PBKDF2-HMAC-SHA1, then an HMAC-SHA256 over everything before it.
// Stateless: class-level operations only; nothing survives from call to call.
//
// Layout: version 3 | options 1 | encryption salt (8) | HMAC salt (8) | IV (16)
//         | ciphertext (n, a multiple of 16) | HMAC (32).
//
// decrypt has two failure outcomes: it throws FormatError / RangeError for text
// that is not base64 or too short to hold the header and HMAC, and it returns
// std::nullopt for every other failure (version, options, HMAC, blocks,
// padding, UTF-8). Callers treat both as failure.

#include "container/SecretBuffer.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pendrel {

// The header of a container as decrypt parses it; a plain record.
struct RNCryptorHeader {
    quint8 options = 0;                       // the byte at offset 1
    std::optional<QByteArray> encryptionSalt; // bytes 2..9 when options is 1, else none
    std::optional<QByteArray> hmacSalt;       // bytes 10..17 when options is 1, else none
    QByteArray iv;                            // 16 bytes, at offset 18 (options 1) or 2
    qsizetype length = 0;                     // header length: 34 when options is 1, else 18

    // None when the version byte is not 3 (one byte suffices for that).
    // Throws RangeError when the buffer is empty, has no options byte, or ends
    // before a salt or the IV does.
    static std::optional<RNCryptorHeader> fromBuffer(const QByteArray &buffer);
};

// A container split into header, ciphertext and HMAC; a plain record.
struct RNCryptorComponents {
    RNCryptorHeader header;
    QByteArray hmac;       // the last 32 bytes
    QByteArray ciphertext; // between the header and the HMAC; may be empty here

    // None when the header is none. Throws RangeError as the header does, and
    // when the buffer is shorter than header.length + 32 bytes.
    static std::optional<RNCryptorComponents> fromBuffer(const QByteArray &buffer);
};

class RNCryptor {
public:
    RNCryptor() = delete;

    static constexpr quint8 version = 3;
    static constexpr quint8 passwordOptions = 1;
    static constexpr qsizetype saltLength = 8;
    static constexpr qsizetype ivLength = 16; // also the block size
    static constexpr qsizetype keyLength = 32;
    static constexpr qsizetype hmacLength = 32;
    static constexpr int pbkdf2Iterations = 10000;

    // Where the header's parts lie. Both salts are present only in the
    // password-based form; without them the IV follows the options byte.
    static constexpr qsizetype versionOffset = 0;
    static constexpr qsizetype optionsOffset = 1;
    static constexpr qsizetype encryptionSaltOffset = 2;
    static constexpr qsizetype hmacSaltOffset = encryptionSaltOffset + saltLength;
    static constexpr qsizetype passwordIvOffset = hmacSaltOffset + saltLength;
    static constexpr qsizetype passwordHeaderLength = passwordIvOffset + ivLength; // 34
    static constexpr qsizetype keyIvOffset = optionsOffset + 1;
    static constexpr qsizetype keyHeaderLength = keyIvOffset + ivLength; // 18

    // The app's entry: a new container (new salts and IV on every call) of the
    // plaintext's UTF-8 under the password, as standard base64 text. Any text,
    // the empty one included, is accepted for both. Throws PendrelError only if
    // OpenSSL fails, which should never happen.
    static QString encrypt(const QString &password, const QString &plaintext);

    // encrypt without the base64 step: the raw container bytes.
    static QByteArray encryptToContainer(const QString &password, const QString &plaintext);

    // The plaintext of a container's base64 text, or none when the container
    // does not open to strict UTF-8 under the password (see top of file).
    // Throws FormatError for text that is not base64, RangeError for a
    // container too short for its header and HMAC.
    static std::optional<QString> decrypt(const QString &password, const QString &text);

    // decrypt of the raw container bytes, without the base64 step. Throws
    // RangeError for a container too short for its header and HMAC.
    static std::optional<QString> decryptFromContainer(const QString &password,
                                                       const QByteArray &container);

    // 32 bytes of PBKDF2-HMAC-SHA1 (10,000 iterations) over the password's
    // bytes, which are the low eight bits of each UTF-16 code unit (not UTF-8),
    // and the salt. The caller owns the key and should wipe it.
    static QByteArray generateKey(const QString &password, const QByteArray &salt);

    // 8 bytes from OpenSSL's secure random source.
    static QByteArray generateSalt();

    // Byte level, for the published test vectors (whose plaintexts need not be
    // UTF-8): the raw container of `plaintext` with the given salts (8 bytes
    // each) and IV (16 bytes). Throws ArgumentError for other lengths.
    static QByteArray encryptBytes(const QString &password, const QByteArray &plaintext,
                                   const QByteArray &encryptionSalt, const QByteArray &hmacSalt,
                                   const QByteArray &iv);

    // Byte level, the other direction: decrypt of a raw container without the
    // base64 and UTF-8 steps. Throws RangeError like decrypt; the returned
    // plaintext is the caller's to wipe.
    static std::optional<QByteArray> decryptBytes(const QString &password,
                                                  const QByteArray &container);

private:
    // `length` bytes from the secure random source; PendrelError if it fails.
    static QByteArray _generateIv(qsizetype length);
    // generateKey into a wiped buffer; none if OpenSSL fails.
    static std::optional<SecretBuffer> _deriveKey(const QString &password, const QByteArray &salt);
    // Pads `plaintext` in place (its capacity must allow 16 more bytes) and
    // encrypts it into `out`, which has room for the padded size + 16 bytes;
    // false if OpenSSL fails.
    static bool _encryptCore(const SecretBuffer &key, const QByteArray &iv, SecretBuffer &plaintext,
                             unsigned char *out);
    // Decrypts and unpads; none for a ciphertext that is not whole blocks,
    // padding that cannot be removed or an OpenSSL failure.
    static std::optional<SecretBuffer> _decryptCore(const SecretBuffer &key, const QByteArray &iv,
                                                    const QByteArray &ciphertext);
    // Appends p = 16 - (size mod 16) bytes of value p.
    static void _addPkcs7Padding(SecretBuffer &buffer);
    // Drops as many bytes as the last byte says; false if empty or too few.
    static bool _stripPkcs7Padding(SecretBuffer &buffer);
    // AES-256-CBC over whole 16-byte blocks, OpenSSL padding off; `out` has
    // room for size + 16 bytes. False for partial blocks or an OpenSSL failure.
    static bool _processBlocks(bool encrypting, const SecretBuffer &key, const QByteArray &iv,
                               const unsigned char *in, qsizetype size, unsigned char *out);
    // HMAC-SHA256 of the data under the key; none if OpenSSL fails.
    static std::optional<QByteArray> _generateHmac(const SecretBuffer &key,
                                                   const unsigned char *data, qsizetype size);

    // Derives the keys, encrypts and appends the HMAC: the raw container of
    // already UTF-8 `plaintext` (capacity for padding), which it wipes and
    // empties once encrypted; PendrelError if OpenSSL fails.
    static QByteArray _encryptContainer(const QString &password, SecretBuffer &plaintext,
                                        const QByteArray &encryptionSalt,
                                        const QByteArray &hmacSalt, const QByteArray &iv);
    // Checks the options and the HMAC, then decrypts and unpads: the
    // plaintext bytes, or none.
    static std::optional<SecretBuffer> _decryptContainer(const QString &password,
                                                         const RNCryptorComponents &components,
                                                         const QByteArray &container);
};

} // namespace pendrel
