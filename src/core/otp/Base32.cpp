#include "otp/Base32.h"

#include "common/Errors.h"

#include <algorithm>
#include <array>

namespace pendrel {

namespace {

constexpr int groupChars = 8;

// Bytes carried by a group of n characters. The lengths 1, 3 and 6 cannot end
// a padded group, so they carry nothing.
constexpr int bytesInGroup[groupChars + 1] = {0, 0, 1, 0, 2, 3, 0, 4, 5};

// The 5-bit value of each ASCII character, -1 outside the alphabet.
constexpr std::array<qint8, 128> alphabetValues = [] {
    std::array<qint8, 128> values{};
    values.fill(-1);
    for (size_t i = 0; i < 26; ++i)
        values['A' + i] = static_cast<qint8>(i);
    for (size_t i = 0; i < 6; ++i)
        values['2' + i] = static_cast<qint8>(26 + i);
    return values;
}();

int valueOf(char16_t c)
{
    return c < alphabetValues.size() ? alphabetValues[c] : -1;
}

} // namespace

QByteArray Base32::decode(QStringView text)
{
    std::optional<QByteArray> bytes = tryDecode(text);
    if (!bytes)
        throw FormatError(QStringLiteral("Invalid Base32 characters"));
    return std::move(*bytes);
}

std::optional<QByteArray> Base32::tryDecode(QStringView text)
{
    // Room for every whole group plus the most a last, incomplete one carries.
    QByteArray bytes(text.size() / groupChars * 5 + 4, Qt::Uninitialized);
    char *out = bytes.data();
    quint64 group = 0; // the 5-bit values of the current group, first one highest
    int count = 0;     // characters in the current group
    const auto emitGroup = [&] {
        group <<= 5 * (groupChars - count); // missing characters count as zero bits
        for (int b = 0; b < bytesInGroup[count]; ++b)
            *out++ = static_cast<char>((group >> (32 - 8 * b)) & 0xFF);
        group = 0;
        count = 0;
    };

    // Decoding stops at the first "=", but the characters after it must still
    // be valid. Padding the text to a multiple of 8 would only add "=", so
    // checking the text as given is the same as checking the padded text.
    bool padded = false;
    for (const QChar c : text) {
        if (c == u'=') {
            padded = true;
            continue;
        }
        const int value = valueOf(c.unicode());
        if (value < 0)
            return std::nullopt;
        if (padded)
            continue;
        group = group << 5 | static_cast<quint64>(value);
        if (++count == groupChars)
            emitGroup();
    }
    if (count > 0)
        emitGroup();
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QString Base32::encode(QByteArrayView bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    quint32 bits = 0; // bits not yet written, the oldest highest
    int count = 0;
    for (const char byte : bytes) {
        bits = (bits << 8) | static_cast<quint8>(byte);
        count += 8;
        while (count >= 5) {
            count -= 5;
            text.append(QLatin1Char(alphabet[(bits >> count) & 0x1F]));
        }
    }
    if (count > 0)
        text.append(QLatin1Char(alphabet[(bits << (5 - count)) & 0x1F]));
    return text;
}

} // namespace pendrel
