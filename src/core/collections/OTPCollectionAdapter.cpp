/*
 * Translates an account record to and from its binary form: a count byte, then that many pairs of
 * a field number and a typed value. Reading gathers the pairs into an array indexed by field
 * number, checks presence and kind, and then builds the record; check() stops before the building.
 * Writing puts out all eleven fields in number order, while reading takes the pairs in any order
 * and fills in optional ones that are absent.
 */
#include "collections/OTPCollectionAdapter.h"

#include "common/Errors.h"
#include "store/BinaryReader.h"
#include "store/BinaryWriter.h"

#include <array>

namespace pendrel {
namespace {

// Sizes the array and is also the count byte written, so it must stay one more than the last Field
// number (CreatedAt, 10).
constexpr int fieldCount = 11;

enum Field : quint8 {
    // These numbers are part of the stored data: renumbering one would make existing records read
    // into the wrong field.
    OtpType = 0,
    AccountName,
    OtpValue,
    PeriodSeconds,
    CurrentCounter,
    OtpLength,
    SecretKey,
    Algorithm,
    IssuerName,
    IsActive,
    CreatedAt,
};

using Fields = std::array<FieldValue, fieldCount>;

// True for a field that never appeared and for one whose value was read as monostate.
bool missing(const Fields &fields, Field field)
{
    return std::holds_alternative<std::monostate>(fields[field]);
}

template <typename T> bool holds(const Fields &fields, Field field)
{
    return std::holds_alternative<T>(fields[field]);
}

// Reads the pairs and checks every field that the record needs, so that
// building the record afterwards cannot fail.
Fields readFields(BinaryReader &reader)
{
    // A count of 11 needs at least 22 bytes after it; with 21 left the record is refused before
    // any pair is read.
    const quint8 count = reader.readByte();
    // Each pair takes at least a number byte and a type code byte.
    if (2 * qsizetype(count) > reader.remaining())
        throw RangeError(
            QStringLiteral("An account record claims %1 fields, more than its frame can hold.")
                .arg(count));

    Fields fields{};
    for (int i = 0; i < count; ++i) {
        const quint8 number = reader.readByte();
        // Read even when the number is unknown, since the reader must move past the value to reach
        // the next pair.
        FieldValue value = reader.readValue();
        // Numbers from 11 up are skipped, and of two pairs with the same number the later one
        // wins.
        if (number < fieldCount)
            fields[number] = value;
    }

    // Absence is forgiven for optional fields, a wrong kind for none: a record without OtpType
    // passes, one with an integer there throws.
    const auto expect = [&fields](Field field, bool isRequired, bool ofRightKind) {
        if (missing(fields, field)) {
            if (isRequired)
                throw FormatError(
                    QStringLiteral("An account record lacks its field %1.").arg(int(field)));
        } else if (!ofRightKind) {
            throw FormatError(
                QStringLiteral("An account record's field %1 holds a value of the wrong kind.")
                    .arg(int(field)));
        }
    };
    expect(OtpType, false, holds<Utf8Text>(fields, OtpType));
    expect(AccountName, true, holds<Utf8Text>(fields, AccountName));
    expect(OtpValue, true, holds<Utf8Text>(fields, OtpValue));
    expect(PeriodSeconds, false, holds<qint64>(fields, PeriodSeconds));
    expect(CurrentCounter, false, holds<qint64>(fields, CurrentCounter));
    expect(OtpLength, true, holds<qint64>(fields, OtpLength));
    expect(SecretKey, true, holds<Utf8Text>(fields, SecretKey));
    expect(Algorithm, true, holds<Utf8Text>(fields, Algorithm));
    expect(IssuerName, false, holds<Utf8Text>(fields, IssuerName));
    expect(IsActive, false, holds<bool>(fields, IsActive));
    expect(CreatedAt, false, holds<DateTime>(fields, CreatedAt));
    return fields;
}

QString text(const Fields &fields, Field field, const QString &fallback = {})
{
    return missing(fields, field) ? fallback : std::get<Utf8Text>(fields[field]).toString();
}

// An absent integer becomes 0, not the default of OTPCollectionFields: a record without
// PeriodSeconds gets 0 rather than 30.
qint64 integer(const Fields &fields, Field field)
{
    return missing(fields, field) ? 0 : std::get<qint64>(fields[field]);
}

} // namespace

OTPCollectionPtr OTPCollectionAdapter::read(BinaryReader &reader) const
{
    const Fields fields = readFields(reader);
    std::optional<DateTime> createdAt;
    if (!missing(fields, CreatedAt))
        createdAt = std::get<DateTime>(fields[CreatedAt]);

    // Each field is given explicitly, so the defaults of OTPCollectionFields do not apply: an
    // absent IsActive gives false.
    return OTPCollection::create({
        .otpType = text(fields, OtpType, QStringLiteral("totp")),
        .accountName = text(fields, AccountName),
        .otpValue = text(fields, OtpValue),
        .periodSeconds = integer(fields, PeriodSeconds),
        .currentCounter = integer(fields, CurrentCounter),
        .otpLength = integer(fields, OtpLength),
        .secretKey = text(fields, SecretKey),
        .algorithm = text(fields, Algorithm),
        .issuerName = text(fields, IssuerName),
        .isActive = !missing(fields, IsActive) && std::get<bool>(fields[IsActive]),
        .createdAt = createdAt,
    });
}

void OTPCollectionAdapter::check(BinaryReader &reader) const
{
    readFields(reader);
}

void OTPCollectionAdapter::write(BinaryWriter &writer, const OTPCollection &record) const
{
    // The reader takes exactly this many pairs, so each field below must be written, even a
    // creation date that is not set.
    writer.writeByte(fieldCount);
    writer.writeByte(OtpType);
    writer.writeText(record.otpType);
    writer.writeByte(AccountName);
    writer.writeText(record.accountName);
    writer.writeByte(OtpValue);
    writer.writeText(record.otpValue);
    writer.writeByte(PeriodSeconds);
    writer.writeInteger(record.periodSeconds);
    writer.writeByte(CurrentCounter);
    writer.writeInteger(record.currentCounter);
    writer.writeByte(OtpLength);
    writer.writeInteger(record.otpLength);
    writer.writeByte(SecretKey);
    writer.writeText(record.secretKey);
    writer.writeByte(Algorithm);
    writer.writeText(record.algorithm);
    writer.writeByte(IssuerName);
    writer.writeText(record.issuerName);
    writer.writeByte(IsActive);
    writer.writeBoolean(record.isActive);
    writer.writeByte(CreatedAt);
    if (record.createdAt)
        writer.writeDateTime(*record.createdAt);
    else
        writer.writeNone();
}

} // namespace pendrel
