#include "collections/BackupPayload.h"

#include "common/Errors.h"

namespace pendrel {

namespace {
// Backups are a flat array of flat objects; anything nested deeper than this
// is refused before it can exhaust the stack of code that walks the tree.
constexpr int maxNesting = 64;
} // namespace

QString writeBackupPayload(const std::vector<OTPCollectionPtr> &records)
{
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += records[i]->toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    text += "]";
    return QString::fromStdString(text);
}

std::vector<OTPCollectionPtr> readBackupPayload(const QString &text)
{
    using nlohmann::json;
    const auto depthGuard = [](int depth, json::parse_event_t, json &) {
        if (depth > maxNesting)
            throw FormatError(QStringLiteral("The backup's contents are nested too deeply."));
        return true;
    };
    // The parser takes a NUL character for the end of the input, which would
    // let anything after it pass unread; a JSON text never holds a raw one.
    if (text.contains(QChar(u'\0')))
        throw FormatError(QStringLiteral("The backup's contents are not valid JSON."));
    json parsed;
    try {
        parsed = json::parse(text.toStdString(), depthGuard);
    } catch (const json::exception &) {
        throw FormatError(QStringLiteral("The backup's contents are not valid JSON."));
    }
    if (!parsed.is_array())
        throw FormatError(QStringLiteral("The backup's contents are not a list of accounts."));

    std::vector<OTPCollectionPtr> records;
    records.reserve(parsed.size());
    for (const json &element : parsed) {
        if (!element.is_object())
            throw FormatError(QStringLiteral("The backup holds an entry that is not an account."));
        records.push_back(OTPCollection::fromJson(element));
    }
    return records;
}

} // namespace pendrel
