/*
 * Turns account records into padded text lines, a JSON array or a short label, without changing
 * the records. Text for people goes through printable() before alignColumns() measures it, so the
 * widths are those of what is printed. JSON carries the stored text instead and leaves escaping to
 * the JSON library. Both forms pick period or counter by the same type test.
 */
#include "AccountFormat.h"

#include <nlohmann/json.hpp>

namespace pendrel::cli {

namespace {

// The comparison minds case, so "TOTP" or an empty type is shown with a counter.
bool isTimeBased(const OTPCollection &account)
{
    // As the code generator decides: only "totp" exactly is time-based.
    return account.otpType == QLatin1String("totp");
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

QString printable(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    QString safe = text;
    // One character replaces one character, so the length stays the same. Tabs and line breaks are
    // control characters too, so a name cannot split its row.
    for (QChar &c : safe) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            c = QChar::ReplacementCharacter;
    }
    return safe;
}

QStringList alignColumns(const std::vector<QStringList> &rows)
{
    std::vector<qsizetype> widths;
    for (const QStringList &row : rows) {
        if (widths.size() < std::size_t(row.size()))
            widths.resize(std::size_t(row.size()), 0);
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], row.at(i).size());
    }
    // With the rows ("A", "bob") and ("Mail", "x") the first width is 4, so "A" gets three spaces
    // of padding and two of gap, and both second cells start at offset 6.
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i + 1 == row.size())
                line += row.at(i);
            else
                line += row.at(i).leftJustified(widths[std::size_t(i)]) + QStringLiteral("  ");
        }
        lines.append(line);
    }
    return lines;
}

QStringList formatAccountLines(const std::vector<OTPCollectionPtr> &accounts)
{
    std::vector<QStringList> rows;
    for (const OTPCollectionPtr &account : accounts) {
        rows.push_back(
            {printable(account->issuerName), printable(account->accountName),
             printable(account->otpType), QStringLiteral("%1 digits").arg(account->otpLength),
             isTimeBased(*account) ? QStringLiteral("period %1 s").arg(account->periodSeconds)
                                   : QStringLiteral("counter %1").arg(account->currentCounter)});
    }
    return alignColumns(rows);
}

QString formatAccountJson(const std::vector<OTPCollectionPtr> &accounts)
{
    // The ordered type keeps the keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const OTPCollectionPtr &account : accounts) {
        nlohmann::ordered_json object;
        object["issuer"] = utf8(account->issuerName);
        object["name"] = utf8(account->accountName);
        object["type"] = utf8(account->otpType);
        object["digits"] = account->otpLength;
        // An object has exactly one of the two keys, so a script can tell the kinds apart by which
        // is present.
        if (isTimeBased(*account))
            object["period"] = account->periodSeconds;
        else
            object["counter"] = account->currentCounter;
        object["algorithm"] = utf8(account->algorithm);
        array.push_back(std::move(object));
    }
    // Texts from the store are UTF-16 from outside files; anything that is
    // not valid UTF-8 after conversion is replaced, never a reason to fail.
    const std::string text =
        array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QString::fromStdString(text) + QLatin1Char('\n');
}

QString accountLabel(const OTPCollection &account)
{
    // Tested before printable(), which would turn the missing issuer into "-" and give "- (name)".
    if (account.issuerName.isEmpty())
        return printable(account.accountName);
    // Both texts go into one arg() call, so an issuer such as "50%2" is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(printable(account.issuerName),
                                         printable(account.accountName));
}

} // namespace pendrel::cli
