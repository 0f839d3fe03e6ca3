// The JSON exchange form of an account: toJson for backups, fromJson for restores.

#include "collections/OTPCollection.h"
#include "collections/TextLimits.h"
#include "common/Errors.h"
#include "common/Utf8.h"
#include "time/Clock.h"
#include "uuid/Uuid.h"

#include <cmath>

namespace pendrel {

namespace {

using nlohmann::json;

QString keyName(const char *key)
{
    return QString::fromLatin1(key);
}

// Points into object, so the result is good only while object lives and stays unchanged.
const json *find(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Texts as themselves, integers as decimal digits, absent or null as "null";
// anything else (never written by a backup) as its compact JSON text.
QString textForm(const json &object, const char *key)
{
    const json *value = find(object, key);
    if (!value || value->is_null())
        return QStringLiteral("null");
    if (value->is_string())
        return textFromUtf8(value->get_ref<const std::string &>());
    // The replace handler writes U+FFFD for invalid UTF-8; the default strict handler would throw
    // the library's own exception, which is no PendrelError.
    return QString::fromStdString(value->dump(-1, ' ', false, json::error_handler_t::replace));
}

// A JSON number as a signed 64-bit integer, fractions truncated toward zero.
qint64 toInteger(const json &value, const char *key)
{
    // is_number_integer is also true for unsigned values, so those are left to the range check
    // below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; 9223372036854775808 falls through to the throw instead
        // of wrapping to a negative number.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(u);
    } else {
        // 30.9 becomes 30 and -0.5 becomes 0. Casting a double that does not fit is undefined
        // behaviour, so the range test comes first; NaN fails it too and reaches the throw.
        const double d = std::trunc(value.get<double>());
        // 2^63 is exact as a double; the range is [-2^63, 2^63).
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
    }
    throw RangeError(
        QStringLiteral("The account's \"%1\" value is out of range.").arg(keyName(key)));
}

// The integer under key, or none when the key is absent or null.
std::optional<qint64> optionalInteger(const json &object, const char *key)
{
    const json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_number())
        throw FormatError(
            QStringLiteral("The account's \"%1\" value is not a number.").arg(keyName(key)));
    return toInteger(*value, key);
}

// A text is kept as it stands, leading zeros included, while a number goes through
// optionalInteger: 123456.7 gives "123456". Absent or null gives "0", as happens with an object
// from toJson, which writes no otp_value.
QString otpValueOf(const json &object)
{
    const json *value = find(object, "otp_value");
    if (value && value->is_string())
        return textFromUtf8(value->get_ref<const std::string &>());
    if (value && !value->is_null() && !value->is_number())
        throw FormatError(
            QStringLiteral("The account's \"otp_value\" is neither a text nor a number."));
    return QString::number(optionalInteger(object, "otp_value").value_or(0));
}

// Only a whole number is read as milliseconds since the epoch. Absent, null or a fraction such as
// 1.5 gives the current time, whereas period, counter and digits have a fraction truncated.
DateTime createdAtOf(const json &object)
{
    const json *value = find(object, "generationTime");
    if (value && !value->is_null() && !value->is_number())
        throw FormatError(
            QStringLiteral("The account's \"generationTime\" value is not a number."));
    if (!value || !value->is_number_integer())
        return clock().nowLocal();
    return DateTime::localFromMillis(toInteger(*value, "generationTime"));
}

Uuid &identifierGenerator()
{
    static Uuid generator;
    return generator;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// ordered_json keeps the keys in the order they are set here. The period is written only for totp
// and the counter only for hotp; fromJson reads a missing one as 0. The algorithm goes out in
// lower case and fromJson raises it again, so SHA1 travels as sha1.
nlohmann::ordered_json OTPCollection::toJson() const
{
    nlohmann::ordered_json object;
    object["secret"] = utf8(secretKey);
    object["issuer"] = utf8(issuerName);
    if (otpType == QLatin1String("totp"))
        object["period"] = periodSeconds;
    object["digits"] = otpLength;
    if (otpType == QLatin1String("hotp"))
        object["counter"] = currentCounter;
    object["type"] = utf8(otpType);
    object["label"] = utf8(accountName);
    object["algorithm"] = utf8(algorithm.toLower());
    if (createdAt)
        object["generationTime"] = createdAt->millisSinceEpoch();
    else
        object["generationTime"] = nullptr;
    // Drawn anew on every call, so two exports of the same account differ here; fromJson does not
    // read it.
    object["identifier"] = utf8(identifierGenerator().v4().toUpper());
    return object;
}

std::shared_ptr<OTPCollection> OTPCollection::fromJson(const nlohmann::json &object)
{
    if (!object.is_object())
        throw FormatError(QStringLiteral("An account must be a JSON object."));
    // The one key that must be present here: a missing text becomes "null", a missing period or
    // counter 0.
    const auto digits = optionalInteger(object, "digits");
    if (!digits)
        throw FormatError(QStringLiteral("The account has no \"digits\" value."));
    OTPCollectionFields fields{
        .otpType = textForm(object, "type"),
        .accountName = textForm(object, "label"),
        .otpValue = otpValueOf(object),
        .periodSeconds = optionalInteger(object, "period").value_or(0),
        .currentCounter = optionalInteger(object, "counter").value_or(0),
        .otpLength = *digits,
        .secretKey = textForm(object, "secret"),
        .algorithm = textForm(object, "algorithm").toUpper(),
        .issuerName = textForm(object, "issuer"),
        .isActive = true,
        .createdAt = createdAtOf(object),
    };
    // Has to run before create, since the fields are moved away there.
    checkTextLimits(fields);
    return create(std::move(fields));
}

} // namespace pendrel
