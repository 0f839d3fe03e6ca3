#pragma once
// Decoder for Base32 setup keys (RFC 4648 section 6, alphabet A-Z then 2-7)
// with fixed acceptance rules: upper case only, nothing but the alphabet and
// "=", decoding stops at the first "=", and an incomplete last group keeps
// only the whole bytes a padded group of its length would carry.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace pendrel {

class Base32 {
public:
    Base32() = delete;

    // The decoded bytes. Throws FormatError "Invalid Base32 characters" when
    // the text holds any character outside A-Z, 2-7 and "=".
    static QByteArray decode(QStringView text);

    // As decode, but answers nothing instead of throwing.
    static std::optional<QByteArray> tryDecode(QStringView text);

    // The bytes in the alphabet above, without "=" padding: the form setup
    // keys are exchanged in.
    static QString encode(QByteArrayView bytes);
};

} // namespace pendrel
