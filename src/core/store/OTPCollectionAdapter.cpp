#include "store/OTPCollectionAdapter.h"

#include "common/Errors.h"
#include "store/BinaryReader.h"
#include "store/BinaryWriter.h"

#include <array>
#include <type_traits>
#include <utility>

namespace pendrel {
namespace {

using FieldRefs = decltype(OTPCollectionFields::tie(std::declval<OTPCollectionFields &>()));
constexpr std::size_t fieldCount = std::tuple_size_v<FieldRefs>;
static_assert(fieldCount == 11, "the record layout numbers eleven fields");

template <std::size_t number>
using FieldType = std::remove_cvref_t<std::tuple_element_t<number, FieldRefs>>;

// Which fields a stored record must have, by field number; the others may be
// missing and then read as in missingFieldDefaults.
constexpr std::array<bool, fieldCount> isRequired{
    false, // otpType
    true,  // accountName
    true,  // otpValue
    false, // periodSeconds
    false, // currentCounter
    true,  // otpLength
    true,  // secretKey
    true,  // algorithm
    false, // issuerName
    false, // isActive
    false, // createdAt
};

// What an optional field reads as when the record lacks it. These differ
// from a new account's defaults (no period, inactive).
OTPCollectionFields missingFieldDefaults()
{
    return {.otpType = QStringLiteral("totp"),
            .periodSeconds = 0,
            .currentCounter = 0,
            .issuerName = {},
            .isActive = false,
            .createdAt = std::nullopt};
}

using StoredValues = std::array<FieldValue, fieldCount>;

// Each pair takes at least a number byte and a type code byte.
constexpr qsizetype minPairSize = 2;

// Calls `visit` with std::integral_constant<std::size_t, n> for every field number n.
template <typename Visit> void forEachField(Visit &&visit)
{
    [&]<std::size_t... number>(std::index_sequence<number...>)
    {
        (visit(std::integral_constant<std::size_t, number>{}), ...);
    }
    (std::make_index_sequence<fieldCount>{});
}

// The kind of stored value a field of type T is written as.
template <typename T> bool holdsKindFor(const FieldValue &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return std::holds_alternative<Utf8Text>(value);
    else if constexpr (std::is_same_v<T, std::optional<DateTime>>)
        return std::holds_alternative<DateTime>(value);
    else
        return std::holds_alternative<T>(value);
}

// The types and algorithms that nearly every record holds, as texts with
// static data: a record that reads one shares it instead of allocating a copy
// of its own (and detaches only when the field is set anew).
const std::array<QString, 5> commonTexts{QStringLiteral("totp"), QStringLiteral("hotp"),
                                         QStringLiteral("SHA1"), QStringLiteral("SHA256"),
                                         QStringLiteral("SHA512")};

void take(QString &field, const FieldValue &value)
{
    const Utf8Text &text = std::get<Utf8Text>(value);
    for (const QString &common : commonTexts) {
        // Bytes that are not ASCII never equal these ASCII texts.
        if (common == QLatin1String(text.bytes.data(), text.bytes.size())) {
            field = common;
            return;
        }
    }
    field = text.toString();
}

void take(std::optional<DateTime> &field, const FieldValue &value)
{
    field = std::get<DateTime>(value);
}

template <typename T> void take(T &field, const FieldValue &value)
{
    field = std::get<T>(value);
}

void writeValue(BinaryWriter &writer, const QString &value)
{
    writer.writeText(value);
}

void writeValue(BinaryWriter &writer, qint64 value)
{
    writer.writeInteger(value);
}

void writeValue(BinaryWriter &writer, bool value)
{
    writer.writeBoolean(value);
}

void writeValue(BinaryWriter &writer, const std::optional<DateTime> &value)
{
    if (value)
        writer.writeDateTime(*value);
    else
        writer.writeNone();
}

// Reads the pairs and checks every field that the record needs, so that
// building the record afterwards cannot fail.
StoredValues readStoredValues(BinaryReader &reader)
{
    const quint8 count = reader.readByte();
    if (minPairSize * qsizetype(count) > reader.remaining())
        throw RangeError(
            QStringLiteral("An account record claims %1 fields, more than its frame can hold.")
                .arg(count));

    StoredValues values{};
    for (int i = 0; i < count; ++i) {
        const quint8 number = reader.readByte();
        FieldValue value = reader.readValue();
        if (number < fieldCount)
            values[number] = value;
    }

    forEachField([&values](auto number) {
        const FieldValue &value = values[number];
        if (std::holds_alternative<std::monostate>(value)) {
            if (isRequired[number])
                throw FormatError(
                    QStringLiteral("An account record lacks its field %1.").arg(int(number)));
        } else if (!holdsKindFor<FieldType<number>>(value)) {
            throw FormatError(
                QStringLiteral("An account record's field %1 holds a value of the wrong kind.")
                    .arg(int(number)));
        }
    });
    return values;
}

} // namespace

OTPCollectionPtr OTPCollectionAdapter::read(BinaryReader &reader) const
{
    const StoredValues values = readStoredValues(reader);
    OTPCollectionFields fields = missingFieldDefaults();
    const auto targets = OTPCollectionFields::tie(fields);
    forEachField([&](auto number) {
        if (!std::holds_alternative<std::monostate>(values[number]))
            take(std::get<number>(targets), values[number]);
    });
    return OTPCollection::create(std::move(fields));
}

void OTPCollectionAdapter::check(BinaryReader &reader) const
{
    readStoredValues(reader);
}

void OTPCollectionAdapter::write(BinaryWriter &writer, const OTPCollection &record) const
{
    writer.writeByte(quint8(fieldCount));
    const auto values = OTPCollectionFields::tie(record);
    forEachField([&](auto number) {
        writer.writeByte(quint8(number));
        writeValue(writer, std::get<number>(values));
    });
}

} // namespace pendrel
