#include "import/MigrationPayload.h"

#include "collections/TextLimits.h"
#include "container/Base64.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "otp/Base32.h"

#include "import/migration.pb.h"

#include <QList>
#include <QStringDecoder>
#include <climits>
#include <optional>

namespace pendrel {

namespace {

using Payload = migration::MigrationPayload;
using Parameters = migration::MigrationPayload::OtpParameters;

const QString scheme = QStringLiteral("otpauth-migration://");

// The text of UTF-8 bytes, or none when they are not strict UTF-8.
std::optional<QString> strictUtf8(const std::string &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// The link's data parameter, percent-decoded: the Base64 text.
QByteArray dataOf(const QString &link)
{
    if (!link.startsWith(scheme, Qt::CaseInsensitive))
        throw ImportError(QStringLiteral("This is not an otpauth-migration:// link."));
    const QStringView rest = QStringView(link).sliced(scheme.size());
    const qsizetype queryStart = rest.indexOf(u'?');
    const QStringView host = queryStart < 0 ? rest : rest.first(queryStart);
    if (host.compare(u"offline", Qt::CaseInsensitive) != 0)
        throw ImportError(
            QStringLiteral("This is not a migration export: the link does not start with "
                           "otpauth-migration://offline?data=."));

    std::optional<QByteArray> data;
    if (queryStart >= 0) {
        for (const QStringView pair : rest.sliced(queryStart + 1).split(u'&')) {
            const qsizetype equals = pair.indexOf(u'=');
            const QStringView name = equals < 0 ? pair : pair.first(equals);
            if (QByteArray::fromPercentEncoding(name.toUtf8()).toLower() != "data")
                continue;
            if (data)
                throw ImportError(QStringLiteral("The link gives its data twice."));
            data = QByteArray::fromPercentEncoding(equals < 0 ? QByteArray()
                                                              : pair.sliced(equals + 1).toUtf8());
        }
    }
    if (!data || data->isEmpty())
        throw ImportError(QStringLiteral("The migration link has no data."));
    return *data;
}

// "Issuer: account" for the skipped list.
QString shownName(const QString &issuer, const QString &account)
{
    if (issuer.isEmpty())
        return account;
    if (account.isEmpty())
        return issuer;
    return issuer + QStringLiteral(": ") + account;
}

// The account of one entry, or the reason it is skipped. `shown` receives the
// name the user knows the entry by.
std::optional<QString> readAccount(const Parameters &entry, OTPCollectionFields &fields,
                                   QString &shown)
{
    const std::optional<QString> name = strictUtf8(entry.name());
    const std::optional<QString> issuer = strictUtf8(entry.issuer());
    if (!name || !issuer)
        return QStringLiteral("Its name is not valid UTF-8 text.");

    // "Issuer:account" as in key URIs; the issuer field wins over the name's.
    const qsizetype colon = name->indexOf(u':');
    QString account = colon < 0 ? *name : name->sliced(colon + 1);
    while (account.startsWith(u' '))
        account.remove(0, 1);
    fields.accountName = account;
    fields.issuerName = issuer->isEmpty() && colon >= 0 ? name->first(colon) : *issuer;
    shown = shownName(fields.issuerName, account);

    switch (entry.type()) {
    case Payload::OTP_TYPE_UNSPECIFIED:
    case Payload::TOTP:
        fields.otpType = QStringLiteral("totp");
        fields.periodSeconds = 30;
        break;
    case Payload::HOTP:
        fields.otpType = QStringLiteral("hotp");
        break;
    default:
        return QStringLiteral("Its type (%1) is not one Pendrel knows.").arg(int(entry.type()));
    }

    switch (entry.algorithm()) {
    case Payload::ALGORITHM_UNSPECIFIED:
    case Payload::SHA1:
        fields.algorithm = QStringLiteral("SHA1");
        break;
    case Payload::SHA256:
        fields.algorithm = QStringLiteral("SHA256");
        break;
    case Payload::SHA512:
        fields.algorithm = QStringLiteral("SHA512");
        break;
    case Payload::MD5:
        return QStringLiteral("MD5 codes are not supported.");
    default:
        return QStringLiteral("Its algorithm (%1) is not one Pendrel knows.")
            .arg(int(entry.algorithm()));
    }

    switch (entry.digits()) {
    case Payload::DIGIT_COUNT_UNSPECIFIED:
    case Payload::SIX:
        fields.otpLength = 6;
        break;
    case Payload::EIGHT:
        fields.otpLength = 8;
        break;
    default:
        return QStringLiteral("Its number of digits (%1) is not one Pendrel knows.")
            .arg(int(entry.digits()));
    }

    if (fields.otpType == u"hotp") {
        if (entry.counter() < 0 || entry.counter() > maxKeyUriCounter)
            return QStringLiteral("Its counter must be a whole number from 0 to %1.")
                .arg(maxKeyUriCounter);
        fields.currentCounter = entry.counter();
    }

    if (entry.secret().empty())
        return QStringLiteral("It has no secret.");
    fields.secretKey =
        Base32::encode(QByteArrayView(entry.secret().data(), qsizetype(entry.secret().size())));

    if (account.isEmpty())
        return QStringLiteral("It has no account name.");
    try {
        checkTextLimits(fields);
    } catch (const PendrelError &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

MigrationExportPart readMigrationPayload(const QByteArray &bytes)
{
    if (bytes.size() > INT_MAX)
        throw ImportError(QStringLiteral("The migration export is too large to read."));
    Payload payload;
    // The real protobuf parser; it refuses truncated fields, bad wire types
    // and lengths that run past the end.
    if (!payload.ParseFromArray(bytes.constData(), int(bytes.size())))
        throw ImportError(QStringLiteral(
            "The migration export's data is damaged or cut off, so nothing of it was read."));
    if (payload.otp_parameters_size() == 0)
        throw ImportError(QStringLiteral("The migration export holds no accounts."));

    MigrationExportPart part;
    part.batchId = payload.batch_id();
    part.batchSize = payload.batch_size() <= 0 ? 1 : payload.batch_size();
    part.batchIndex = payload.batch_index();
    if (part.batchIndex < 0 || part.batchIndex >= part.batchSize)
        throw ImportError(
            QStringLiteral("The migration export says this is part %1 of %2, which cannot be.")
                .arg(qint64(part.batchIndex) + 1)
                .arg(part.batchSize));

    for (const Parameters &entry : payload.otp_parameters()) {
        OTPCollectionFields fields;
        QString shown;
        if (const std::optional<QString> reason = readAccount(entry, fields, shown))
            part.skipped.push_back({shown, *reason});
        else
            part.accounts.push_back(std::move(fields));
    }
    return part;
}

MigrationExportPart readMigrationLink(const QString &link)
{
    const QByteArray data = dataOf(link);
    // Strict standard Base64: the alphabet with "+" and "/", padding
    // optional but whole, and no lone last character.
    std::optional<QByteArray> bytes;
    if (data.size() % 4 != 1)
        bytes = base64::decode(QString::fromLatin1(data));
    if (!bytes)
        throw ImportError(QStringLiteral("The migration link's data is not valid Base64."));
    return readMigrationPayload(*bytes);
}

} // namespace pendrel
