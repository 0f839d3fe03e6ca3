#include "import/ImportScan.h"

#include "container/Base64.h"
#include "container/RNCryptor.h"
#include "import/AegisExport.h"
#include "import/ImportError.h"
#include "import/KeyUri.h"
#include "import/MigrationPayload.h"

#include <QLocale>
#include <QStringDecoder>

namespace pendrel {

namespace {

const QString migrationScheme = QStringLiteral("otpauth-migration://");

// A text reports at most this many bad lines one by one; the rest are counted,
// so that a long file of something else does not bury the other findings.
constexpr int maxLineProblems = 100;
// Missing parts of a migration export are listed by number up to this many.
constexpr qint64 maxListedParts = 10;

// Whether the bytes are a password container in the form Pendrel's backups
// take (files/BackupFile.h): version 3, the password option, the header,
// whole cipher blocks (padding makes at least one) and the HMAC.
bool isContainer(const QByteArray &bytes)
{
    const qsizetype fixed = RNCryptor::passwordHeaderLength + RNCryptor::hmacLength;
    const qsizetype blocks = bytes.size() - fixed;
    return bytes.size() >= fixed + RNCryptor::ivLength && blocks % RNCryptor::ivLength == 0 &&
           quint8(bytes[RNCryptor::versionOffset]) == RNCryptor::version &&
           quint8(bytes[RNCryptor::optionsOffset]) == RNCryptor::passwordOptions;
}

// A backup as Pendrel writes it (the container's bytes), or its Base64 text
// form (as the container's text is exchanged elsewhere).
bool isPendrelBackup(const QByteArray &bytes)
{
    if (isContainer(bytes))
        return true;
    // Base64 of 0x03 0x01 starts with "Aw" (the third letter carries salt bits).
    const QByteArray text = bytes.trimmed();
    if (!text.startsWith("Aw"))
        return false;
    const std::optional<QByteArray> decoded = base64::decode(QString::fromLatin1(text));
    return decoded && isContainer(*decoded);
}

// The bytes as text when they are strict UTF-8 without NUL bytes (a leading
// byte order mark dropped), else none.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Whether the first byte that is not white space (after a UTF-8 byte order
// mark) opens a JSON object.
bool looksLikeJsonObject(const QByteArray &bytes)
{
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r'))
        ++at;
    return at < bytes.size() && bytes[at] == '{';
}

// "10,000": counts as the English texts write them.
QString grouped(qint64 number)
{
    return QLocale(QLocale::English).toString(number);
}

QString lineWhere(const QString &source, qsizetype line)
{
    if (source.isEmpty())
        return QStringLiteral("Line %1").arg(line);
    return QStringLiteral("%1, line %2").arg(source).arg(line);
}

} // namespace

void ImportScan::addProblem(const QString &where, const QString &message)
{
    _found.problems.append(where.isEmpty() ? message : where + QStringLiteral(": ") + message);
}

void ImportScan::addLink(const QString &link, const QString &where)
{
    try {
        if (link.startsWith(migrationScheme, Qt::CaseInsensitive))
            addMigrationPart(readMigrationLink(link), where);
        else
            _found.accounts.push_back(parseKeyUri(link));
    } catch (const ImportError &error) {
        addProblem(where, error.message());
    }
}

void ImportScan::addMigrationPart(MigrationExportPart &&part, const QString &where)
{
    if (part.batchSize == 1) {
        std::move(part.accounts.begin(), part.accounts.end(), std::back_inserter(_found.accounts));
        std::move(part.skipped.begin(), part.skipped.end(), std::back_inserter(_found.skipped));
        return;
    }
    const auto known = _migrationParts.find(part.batchId);
    if (known == _migrationParts.end()) {
        _migrationOrder.push_back(part.batchId);
    } else {
        const int count = known->second.begin()->second.count;
        if (count != part.batchSize) {
            addProblem(where, QStringLiteral("This part of a migration export says the export has "
                                             "%1 parts, but another part of it says %2.")
                                  .arg(part.batchSize)
                                  .arg(count));
            return;
        }
        // The same part scanned twice counts once.
        if (known->second.contains(part.batchIndex))
            return;
    }
    _migrationParts[part.batchId][part.batchIndex] = {part.batchSize, std::move(part.accounts),
                                                      std::move(part.skipped)};
}

void ImportScan::addText(const QString &text, const QString &source)
{
    addLines(text, source);
}

qsizetype ImportScan::addLines(const QString &text, const QString &source)
{
    const qsizetype problemsBefore = _found.problems.size();
    qsizetype unreported = 0;
    qsizetype number = 0;
    qsizetype links = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        const QString link = line.trimmed().toString();
        if (link.isEmpty() || link.startsWith(u'#'))
            continue;
        ++links;
        if (_found.problems.size() - problemsBefore >= maxLineProblems) {
            // Still read, so that the links among them count.
            const qsizetype before = _found.problems.size();
            addLink(link, {});
            if (_found.problems.size() > before) {
                _found.problems.removeLast();
                ++unreported;
            }
            continue;
        }
        addLink(link, lineWhere(source, number));
    }
    if (unreported > 0) {
        const QString more = unreported == 1
                                 ? QStringLiteral("1 more line cannot be read.")
                                 : QStringLiteral("%1 more lines cannot be read.").arg(unreported);
        addProblem(source, more);
    }
    return links;
}

void ImportScan::addFile(const QByteArray &bytes, const QString &fileName)
{
    if (bytes.size() > maxImportFileBytes) {
        addProblem({}, QStringLiteral("%1 is larger than %2 MiB, so Pendrel does not read it.")
                           .arg(fileName)
                           .arg(maxImportFileBytes >> 20));
        return;
    }
    if (isPendrelBackup(bytes)) {
        addProblem({},
                   QStringLiteral("%1 is a Pendrel backup: open it with Restore.").arg(fileName));
        return;
    }
    if (looksLikeJsonObject(bytes)) {
        try {
            AegisEntries entries = readAegisExport(bytes);
            std::move(entries.accounts.begin(), entries.accounts.end(),
                      std::back_inserter(_found.accounts));
            std::move(entries.skipped.begin(), entries.skipped.end(),
                      std::back_inserter(_found.skipped));
        } catch (const ImportError &error) {
            addProblem(fileName, error.message());
        }
        return;
    }
    const std::optional<QString> text = utf8Text(bytes);
    if (!text) {
        addProblem({}, QStringLiteral("%1 is not a file Pendrel can import.").arg(fileName));
        return;
    }
    if (addLines(*text, fileName) == 0)
        addProblem({}, QStringLiteral("%1 holds no otpauth:// links.").arg(fileName));
}

void ImportScan::addQrTexts(const QStringList &texts, const QString &source)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QString where = source;
        if (texts.size() > 1)
            where = source.isEmpty() ? QStringLiteral("QR code %1").arg(i + 1)
                                     : QStringLiteral("%1, QR code %2").arg(source).arg(i + 1);
        addLink(texts[i].trimmed(), where);
    }
}

ImportFindings ImportScan::findings() const
{
    ImportFindings result = _found;
    for (const qint64 id : _migrationOrder) {
        const std::map<int, MigrationPart> &parts = _migrationParts.at(id);
        // The parts found still give their accounts: the user may import
        // them now and the rest later.
        for (const auto &[index, part] : parts) {
            result.accounts.insert(result.accounts.end(), part.accounts.begin(),
                                   part.accounts.end());
            result.skipped.insert(result.skipped.end(), part.skipped.begin(), part.skipped.end());
        }
        const int count = parts.begin()->second.count;
        const qint64 missingCount = qint64(count) - qint64(parts.size());
        if (missingCount == 0)
            continue;
        if (missingCount > maxListedParts) {
            // A size no phone makes; listing would take as long as it says.
            result.problems.append(
                QStringLiteral("The migration export is missing %1 of its %2 parts.")
                    .arg(grouped(missingCount), grouped(count)));
            continue;
        }
        // Few are missing, so the size is at most the parts found plus those.
        QStringList missing;
        for (int index = 0; index < count; ++index) {
            if (!parts.contains(index))
                missing.append(QString::number(index + 1));
        }
        QString list = missing.constLast();
        if (missing.size() > 1)
            list = missing.first(missing.size() - 1).join(QStringLiteral(", ")) +
                   QStringLiteral(" and ") + missing.constLast();
        result.problems.append(
            QStringLiteral("The migration export is missing %1 %2 of %3.")
                .arg(missing.size() == 1 ? QStringLiteral("part") : QStringLiteral("parts"), list)
                .arg(count));
    }
    if (result.accounts.size() > std::size_t(maxImportAccounts)) {
        result.problems.append(
            QStringLiteral("This import holds %1 accounts, more than the %2 Pendrel takes at once. "
                           "Nothing of it can be imported: import it in smaller parts.")
                .arg(grouped(qint64(result.accounts.size())), grouped(maxImportAccounts)));
        result.accounts.clear();
    }
    return result;
}

void ImportScan::clear()
{
    _found = {};
    _migrationParts.clear();
    _migrationOrder.clear();
}

} // namespace pendrel
