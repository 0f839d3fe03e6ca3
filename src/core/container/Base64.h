#pragma once
// Base64 text (RFC 4648, standard alphabet) for the password container: the
// container's text form out, and outside text back to bytes.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace pendrel::base64 {

// The bytes of standard base64 text, or none when the text is not base64.
// Accepts what Qt's decoder accepts with AbortOnBase64DecodingErrors: the
// alphabet with "+" and "/", "=" padding optional but complete when present,
// no white space; except a lone final character (length 1 mod 4), which Qt
// drops silently. Decodes with OpenSSL's table-driven EVP_DecodeBlock: Qt's
// per-character branches mispredict on random-looking text and cost some
// 10 ns a character, more than a tenth of the key derivation for a 100 KiB
// backup.
std::optional<QByteArray> decode(QStringView text);

// Standard base64 with "=" padding, made by Qt's encoder chunk by chunk
// straight into the result, with no full-size intermediate.
QString encode(const QByteArray &bytes);

} // namespace pendrel::base64
