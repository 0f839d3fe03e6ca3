#pragma once
// Builds containers that RNCryptor itself would never write (no padding, bad
// padding, partial blocks, non-UTF-8 plaintext) but that carry a valid HMAC,
// so decrypt gets past its HMAC check. Independent of RNCryptor's own code: AES and
// HMAC come straight from OpenSSL; only the keys come from generateKey, which
// the kdf vectors check.

#include <QByteArray>
#include <QString>

namespace pendrel::test {

// Fixed salts and IV of forged containers.
QByteArray forgedHeader();

// `body` (a header plus ciphertext) followed by its HMAC-SHA256 under the
// HMAC key of `password` and the HMAC salt at bytes 10..17 of `body`.
QByteArray withHmac(const QString &password, const QByteArray &body);

// A container whose ciphertext decrypts to exactly `decrypted` (whole
// blocks, encrypted with OpenSSL's padding off), with a valid HMAC.
QByteArray forgeContainer(const QString &password, const QByteArray &decrypted);

} // namespace pendrel::test
