#include "import/KeyUri.h"

#include "collections/TextLimits.h"
#include "import/ImportError.h"
#include "otp/Algorithm.h"
#include "otp/Base32.h"
#include "otp/OTP.h"

#include <QStringDecoder>
#include <QUrl>
#include <map>

namespace pendrel {

namespace {

const QString scheme = QStringLiteral("otpauth://");

// Percent-decoded text of a link part; "%" runs that are not UTF-8 are refused.
QString decoded(QStringView part, const QString &what)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(part.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw ImportError(QStringLiteral("The link's %1 is not valid UTF-8 text.").arg(what));
    return text;
}

// A whole number of plain digits within [low, high], or none.
std::optional<qint64> wholeNumber(const QString &text, qint64 low, qint64 high)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const qint64 value = text.toLongLong();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// The secret as stored, refused unless it is Base32 of at least one byte.
QString normalisedSecret(const QString &text)
{
    const QString secret = compactSecret(text);
    const std::optional<QByteArray> key = Base32::tryDecode(secret);
    if (!key || key->isEmpty())
        throw ImportError(QStringLiteral("The link's secret is not valid Base32."));
    return secret;
}

QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString compactSecret(const QString &text)
{
    QString secret;
    secret.reserve(text.size());
    for (const QChar c : text) {
        if (c != u' ' && c != u'-' && c != u'=')
            secret.append(c.toUpper());
    }
    return secret;
}

OTPCollectionFields parseKeyUri(const QString &link)
{
    if (!link.startsWith(scheme, Qt::CaseInsensitive))
        throw ImportError(QStringLiteral("This is not an otpauth:// link."));
    const QStringView rest = QStringView(link).sliced(scheme.size());
    const qsizetype typeEnd = rest.indexOf(u'/');
    if (typeEnd < 0)
        throw ImportError(QStringLiteral("The link has no account name."));
    const QString type = rest.first(typeEnd).toString().toLower();
    if (type != u"totp" && type != u"hotp")
        throw ImportError(
            QStringLiteral("The link's type must be totp or hotp, not \"%1\".").arg(type));

    const QStringView afterType = rest.sliced(typeEnd + 1);
    const qsizetype queryStart = afterType.indexOf(u'?');
    const QString label =
        decoded(queryStart < 0 ? afterType : afterType.first(queryStart), QStringLiteral("label"));

    std::map<QString, QString> parameters;
    if (queryStart >= 0) {
        for (const QStringView pair : afterType.sliced(queryStart + 1).split(u'&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype equals = pair.indexOf(u'=');
            const QString name =
                decoded(equals < 0 ? pair : pair.first(equals), QStringLiteral("parameter name"))
                    .toLower();
            const QString value = equals < 0 ? QString() : decoded(pair.sliced(equals + 1), name);
            if (!parameters.emplace(name, value).second)
                throw ImportError(QStringLiteral("The link gives its %1 twice.").arg(name));
        }
    }
    const auto parameter = [&parameters](const char *name) -> std::optional<QString> {
        const auto found = parameters.find(QString::fromLatin1(name));
        if (found == parameters.end())
            return std::nullopt;
        return found->second;
    };

    OTPCollectionFields fields;
    fields.otpType = type;

    // "Issuer:Account", the issuer optional; spaces after the colon are layout.
    const qsizetype colon = label.indexOf(u':');
    QString labelIssuer = colon < 0 ? QString() : label.first(colon);
    QString account = colon < 0 ? label : label.sliced(colon + 1);
    while (account.startsWith(u' '))
        account.remove(0, 1);
    if (account.isEmpty())
        throw ImportError(QStringLiteral("The link has no account name."));
    fields.accountName = account;
    fields.issuerName = parameter("issuer").value_or(labelIssuer);

    const std::optional<QString> secret = parameter("secret");
    if (!secret || secret->isEmpty())
        throw ImportError(QStringLiteral("The link has no secret."));
    fields.secretKey = normalisedSecret(*secret);

    if (const std::optional<QString> algorithm = parameter("algorithm")) {
        const QString name = algorithm->toUpper();
        bool known = false;
        for (const Algorithm member : allAlgorithms)
            known = known || algorithmName(member) == name;
        if (!known)
            throw ImportError(
                QStringLiteral("The link's algorithm must be SHA1, SHA256 or SHA512, not \"%1\".")
                    .arg(*algorithm));
        fields.algorithm = name;
    }

    if (const std::optional<QString> digits = parameter("digits")) {
        const std::optional<qint64> value = wholeNumber(*digits, 6, 8);
        // The setup form's wording.
        if (value != 6 && value != 8)
            throw ImportError(QStringLiteral("Digits is invalid"));
        fields.otpLength = *value;
    }

    if (type == u"totp") {
        if (const std::optional<QString> period = parameter("period")) {
            const std::optional<qint64> value = wholeNumber(*period, 1, maxKeyUriPeriod);
            if (!value)
                throw ImportError(
                    QStringLiteral(
                        "The link's period must be a whole number of seconds from 1 to %1.")
                        .arg(maxKeyUriPeriod));
            fields.periodSeconds = *value;
        }
    } else {
        const std::optional<QString> counter = parameter("counter");
        if (!counter)
            throw ImportError(QStringLiteral("The HOTP link has no counter."));
        const std::optional<qint64> value = wholeNumber(*counter, 0, maxKeyUriCounter);
        if (!value)
            throw ImportError(
                QStringLiteral("The link's counter must be a whole number from 0 to %1.")
                    .arg(maxKeyUriCounter));
        fields.currentCounter = *value;
    }

    try {
        checkTextLimits(fields);
    } catch (const PendrelError &error) {
        throw ImportError(error.message());
    }
    return fields;
}

QString keyUriFor(const OTPCollectionFields &account)
{
    // The generator makes time-based codes from the upper-cased secret and
    // counter-based ones from the secret as stored; every other type counts
    // as counter-based.
    const bool timeBased = account.otpType == u"totp";
    const Algorithm algorithm = getAlgorithmFormValue(account.algorithm);
    QByteArray key = OTP::hmacKey(timeBased ? account.secretKey.toUpper() : account.secretKey,
                                  algorithm, timeBased);
    const QString secret = Base32::encode(key);
    key.fill('\0');
    if (secret.isEmpty())
        throw ImportError(QStringLiteral("This account has no secret to put in a link."));

    const bool hasIssuer =
        !account.issuerName.isEmpty() && account.issuerName != QLatin1StringView("manual");
    QString link = scheme + (timeBased ? QStringLiteral("totp/") : QStringLiteral("hotp/"));
    if (hasIssuer)
        link += percentEncoded(account.issuerName) + QLatin1Char(':');
    link += percentEncoded(account.accountName);
    link += QStringLiteral("?secret=") + secret;
    if (hasIssuer)
        link += QStringLiteral("&issuer=") + percentEncoded(account.issuerName);
    link += QStringLiteral("&algorithm=") + algorithmName(algorithm);
    link += QStringLiteral("&digits=%1").arg(account.otpLength);
    if (timeBased)
        link += QStringLiteral("&period=%1").arg(account.periodSeconds);
    else
        link += QStringLiteral("&counter=%1").arg(account.currentCounter);
    return link;
}

} // namespace pendrel
