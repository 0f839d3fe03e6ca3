/*
 * Turns the JSON text of a plain Aegis export into account fields, plus a list of the entries it
 * had to skip with a reason for each. Checks run from the outside in: the JSON shape, then signs
 * of encryption, then the two version numbers, and only then the entries one by one. A problem
 * with the file as a whole throws ImportError, while a problem inside one entry costs only that
 * entry. Nothing is stored here; the caller gets plain values that no longer refer to the parsed
 * JSON.
 */
#include "import/AegisExport.h"

#include "collections/TextLimits.h"
#include "common/Utf8.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "otp/Base32.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace pendrel {

namespace {

using Json = nlohmann::json;

const QString notAnExport = QStringLiteral(
    "This JSON file is not an export Pendrel can read. Pendrel reads the plain (unencrypted) "
    "JSON export of Aegis.");

// The value must hold a string: get_ref throws the JSON library's own type error otherwise, which
// is no PendrelError. Callers therefore test is_string() first.
QString textOf(const Json &value)
{
    const auto &bytes = value.get_ref<const Json::string_t &>();
    return textFromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// A whole number written without fraction or exponent, or none.
std::optional<qint64> wholeNumber(const Json &value)
{
    // The unsigned case has to come first, because is_number_integer() is true for unsigned
    // numbers as well. Without the range check, 9223372036854775808 (one above the qint64 maximum)
    // would turn negative; here it gives none. A value written as 6.0 is a float to the library
    // and gives none too.
    if (value.is_number_unsigned()) {
        const auto number = value.get<Json::number_unsigned_t>();
        if (number > Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return qint64(value.get<Json::number_integer_t>());
    return std::nullopt;
}

// The member `key` of an object, or null when it has none.
const Json &member(const Json &object, const char *key)
{
    // Static, so that the reference returned for an absent key stays valid after the call. An
    // absent key and an explicit JSON null look the same to callers. Otherwise the reference
    // points into `object` and lives only as long as it does.
    static const Json null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// "Issuer: account" for the skipped list.
QString shownName(const Json &entry)
{
    const Json &name = member(entry, "name");
    const Json &issuer = member(entry, "issuer");
    const QString account = name.is_string() ? textOf(name) : QString();
    const QString from = issuer.is_string() ? textOf(issuer) : QString();
    if (from.isEmpty())
        return account;
    if (account.isEmpty())
        return from;
    return from + QStringLiteral(": ") + account;
}

// The account of one entry, or the reason it is skipped.
std::optional<QString> readEntry(const Json &entry, OTPCollectionFields &fields)
{
    // The fields are filled in as the checks pass, so after a returned reason they may be half set
    // and must be thrown away.
    if (!entry.is_object())
        return QStringLiteral("It is not an Aegis entry.");
    const Json &type = member(entry, "type");
    if (!type.is_string())
        return QStringLiteral("It has no type.");
    const std::string &kind = type.get_ref<const std::string &>();
    if (kind == "steam")
        return QStringLiteral("Steam codes are not supported.");
    if (kind == "yandex")
        return QStringLiteral("Yandex codes are not supported.");
    if (kind == "motp")
        return QStringLiteral("mOTP codes are not supported.");
    // The comparison is case-sensitive, so "TOTP" is refused. The type comes from the file and may
    // be of any length, hence the cut to 40 characters in the message.
    if (kind != "totp" && kind != "hotp")
        return QStringLiteral("Its type \"%1\" is not supported.").arg(textOf(type).left(40));
    fields.otpType = QString::fromLatin1(kind.c_str());

    const Json &name = member(entry, "name");
    if (!name.is_string())
        return QStringLiteral("It has no account name.");
    fields.accountName = textOf(name);
    const Json &issuer = member(entry, "issuer");
    // A missing or null issuer is accepted and becomes an empty name; a number or an object is
    // refused.
    if (!issuer.is_null() && !issuer.is_string())
        return QStringLiteral("Its issuer is not text.");
    fields.issuerName = issuer.is_string() ? textOf(issuer) : QString();

    const Json &info = member(entry, "info");
    if (!info.is_object())
        return QStringLiteral("It has no code settings.");

    // The secret as stored: upper case, without spaces, hyphens and padding.
    const Json &secret = member(info, "secret");
    if (!secret.is_string())
        return QStringLiteral("It has no secret.");
    const QString key = compactSecret(textOf(secret));
    if (key.isEmpty())
        return QStringLiteral("It has no secret.");
    // Tested before decoding, so an overlong text is never decoded. The dereference needs tooLong
    // to return a text whenever this condition holds.
    if (key.size() > textLimits::secretKey.maxLength)
        return *tooLong(textLimits::secretKey, key) + QLatin1Char('.');
    // Decoding serves only as a test here: the record keeps the Base32 text, not the bytes.
    const std::optional<QByteArray> bytes = Base32::tryDecode(key);
    if (!bytes || bytes->isEmpty())
        return QStringLiteral("Its secret is not valid Base32.");
    fields.secretKey = key;

    const Json &algo = member(info, "algo");
    // Lower case is accepted, so "sha1" is stored as "SHA1". A missing algorithm becomes the empty
    // text and fails the check for the three known names.
    const QString algorithm = algo.is_string() ? textOf(algo).toUpper() : QString();
    if (algorithm == u"MD5")
        return QStringLiteral("MD5 codes are not supported.");
    if (algorithm != u"SHA1" && algorithm != u"SHA256" && algorithm != u"SHA512")
        return QStringLiteral("Its algorithm must be SHA1, SHA256 or SHA512.");
    fields.algorithm = algorithm;

    const std::optional<qint64> digits = wholeNumber(member(info, "digits"));
    // An empty optional differs from both numbers, so missing or fractional digits are refused
    // here and the dereference below has a value.
    if (digits != 6 && digits != 8)
        return QStringLiteral("Its number of digits must be 6 or 8.");
    fields.otpLength = *digits;

    // Only the setting that belongs to the type is read: a bad counter in a totp entry does not
    // matter, and its field keeps its initial value.
    if (fields.otpType == u"totp") {
        const std::optional<qint64> period = wholeNumber(member(info, "period"));
        if (!period || *period < 1 || *period > maxKeyUriPeriod)
            return QStringLiteral("Its period must be a whole number of seconds from 1 to %1.")
                .arg(maxKeyUriPeriod);
        fields.periodSeconds = *period;
    } else {
        const std::optional<qint64> counter = wholeNumber(member(info, "counter"));
        if (!counter || *counter < 0 || *counter > maxKeyUriCounter)
            return QStringLiteral("Its counter must be a whole number from 0 to %1.")
                .arg(maxKeyUriCounter);
        fields.currentCounter = *counter;
    }

    if (fields.accountName.isEmpty())
        return QStringLiteral("It has no account name.");
    // Caught here so that one overlong text skips its own entry instead of ending the whole
    // import.
    try {
        checkTextLimits(fields);
    } catch (const PendrelError &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

AegisEntries readAegisExport(const QByteArray &json)
{
    // No exceptions from the parser: text that is not JSON is "discarded".
    const Json root = Json::parse(json.cbegin(), json.cend(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw ImportError(notAnExport);
    const Json &header = member(root, "header");
    const Json &db = member(root, "db");
    if (!header.is_object() || db.is_null())
        throw ImportError(notAnExport);

    // Key slots and parameters mean the database is encrypted: its "db" is
    // then Base64 ciphertext, which Pendrel does not try to open.
    if (!member(header, "slots").is_null() || !member(header, "params").is_null() || db.is_string())
        throw ImportError(QStringLiteral(
            "This is an encrypted Aegis export, so nothing of it was read. Pendrel reads only "
            "unencrypted exports: export your accounts from Aegis again without encryption."));

    const std::optional<qint64> version = wholeNumber(member(root, "version"));
    const std::optional<qint64> dbVersion =
        db.is_object() ? wholeNumber(member(db, "version")) : std::nullopt;
    // Both arms are existing objects, so the reference binds without copying the list. When `db`
    // is no object, `dbVersion` is already empty and the next check refuses the file.
    const Json &entries = db.is_object() ? member(db, "entries") : db;
    if (!version || !dbVersion || !entries.is_array())
        throw ImportError(notAnExport);
    // Both numbers are known to be present here, so the message can name them: version 1 with
    // database 4 is reported as "(1, database 4)".
    if (*version != 1 || *dbVersion < 1 || *dbVersion > 3)
        throw ImportError(
            QStringLiteral(
                "This Aegis export has a version Pendrel cannot read yet (%1, database %2).")
                .arg(*version)
                .arg(*dbVersion));

    AegisEntries result;
    // Each entry starts with fresh fields, so nothing read from a skipped entry reaches the next
    // one. Both result lists keep the order of the file.
    for (const Json &entry : entries) {
        OTPCollectionFields fields;
        if (const std::optional<QString> reason = readEntry(entry, fields))
            result.skipped.push_back({entry.is_object() ? shownName(entry) : QString(), *reason});
        else
            result.accounts.push_back(std::move(fields));
    }
    return result;
}

} // namespace pendrel
