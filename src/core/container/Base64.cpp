#include "container/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

namespace pendrel::base64 {

namespace {

constexpr std::array<bool, 128> alphabet = [] {
    std::array<bool, 128> table{};
    for (char c = 'A'; c <= 'Z'; ++c)
        table[static_cast<unsigned char>(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        table[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        table[static_cast<unsigned char>(c)] = true;
    table['+'] = true;
    table['/'] = true;
    return table;
}();

} // namespace

std::optional<QByteArray> decode(QStringView text)
{
    // Shape: body characters, then up to two "=" that complete a group of four.
    qsizetype length = text.size();
    qsizetype padding = 0;
    while (padding < 2 && length > 0 && text[length - 1] == QLatin1Char('=')) {
        --length;
        ++padding;
    }
    if (length % 4 == 1 || (padding > 0 && (length + padding) % 4 != 0))
        return std::nullopt;

    // Narrow the body to bytes and check every character against the table
    // (without a branch per character), then complete the padding, which
    // EVP_DecodeBlock requires.
    const qsizetype missing = (4 - length % 4) % 4;
    const qsizetype padded = length + missing;
    if (padded > INT_MAX)
        return std::nullopt;
    QByteArray ascii(padded, '=');
    char *narrow = ascii.data();
    bool valid = true;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text[i].unicode();
        valid &= unit < 128 && alphabet[unit & 127];
        narrow[i] = static_cast<char>(unit);
    }
    if (!valid)
        return std::nullopt;

    QByteArray bytes(padded / 4 * 3, Qt::Uninitialized);
    const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                        reinterpret_cast<const unsigned char *>(ascii.constData()),
                                        static_cast<int>(padded));
    if (decoded < 0 || decoded != bytes.size())
        return std::nullopt;
    // EVP_DecodeBlock decodes each "=" as a zero byte; drop those. (The text's
    // own padding, if any, is the same count as `missing`.)
    bytes.truncate(decoded - missing);
    return bytes;
}

QString encode(const QByteArray &bytes)
{
    constexpr qsizetype chunk = qsizetype{3} * 1024; // a multiple of 3: "=" only at the very end
    QString text((bytes.size() + 2) / 3 * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
        const qsizetype length = std::min(chunk, bytes.size() - offset);
        const QByteArray part =
            QByteArray::fromRawData(bytes.constData() + offset, length).toBase64();
        for (const char c : part)
            *out++ = static_cast<unsigned char>(c);
    }
    Q_ASSERT(out == reinterpret_cast<char16_t *>(text.data()) + text.size());
    return text;
}

} // namespace pendrel::base64
