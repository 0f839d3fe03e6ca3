/*
 * Makes version 4 identifiers: v4() obtains 16 bytes from the call's options or the object's
 * default source, stamps the fixed bits and hands them to unparse(), which spells them in hex from
 * a prebuilt table.
 */
#include "uuid/Uuid.h"

#include "common/Errors.h"

#include <array>
#include <random>

namespace pendrel {

namespace {

QByteArray drawBytes(std::mt19937_64 &engine)
{
    // Draws int because the standard does not allow char types for this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &b : bytes)
        b = static_cast<char>(byte(engine));
    return bytes;
}

std::mt19937_64 &processGenerator()
{
    static std::mt19937_64 engine = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

// "00" to "ff", built once at first use.
const std::array<QString, 256> &hexTable()
{
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[i] = QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
        return t;
    }();
    return table;
}

} // namespace

QByteArray UuidUtil::mathRNG(qint64 seed)
{
    if (seed == -1)
        return drawBytes(processGenerator());
    std::mt19937_64 seeded(static_cast<std::uint64_t>(seed));
    return drawBytes(seeded);
}

QString Uuid::v4(const V4Options &options)
{
    // The default source is settled on the first call, even if that call brings its own bytes.
    if (!_hasInitV4) {
        _globalRNG =
            _options.grng ? _options.grng : RandomSource([] { return UuidUtil::mathRNG(); });
        _hasInitV4 = true;
    }
    QByteArray bytes;
    // Given bytes win over the call's source, which wins over the default one.
    if (options.random)
        bytes = *options.random;
    else
        bytes = options.rng ? options.rng() : _globalRNG();
    // unparse rejects anything but 16 bytes before the bits below are touched.
    if (bytes.size() == 16) {
        // Keeps the low four bits: 0xFF becomes 0x4F, so the text's 15th character is "4".
        bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
        // Keeps the low six bits: 0xFF becomes 0xBF, so the 20th character is 8, 9, a or b.
        bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
    }
    return unparse(bytes);
}

QString Uuid::unparse(const QByteArray &bytes)
{
    if (bytes.size() != 16)
        throw RangeError(QStringLiteral("The provided buffer needs to have a length of 16."));
    const auto &hex = hexTable();
    QString text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += QLatin1Char('-');
        // Where char is signed, byte 0xFF would index as -1 without the cast.
        text += hex[static_cast<unsigned char>(bytes[i])];
    }
    return text;
}

} // namespace pendrel
