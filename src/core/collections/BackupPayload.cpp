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

std::vector<BackupElement> readBackupElements(const QString &text)
{
    using nlohmann::json;
    using Event = json::parse_event_t;
    // Each element of the array becomes a record as soon as it is read and
    // is then dropped from the tree, so the tree never holds more than one
    // account. A large backup is so read in linear time and little memory:
    // a parser with a callback rescans the array after every element, which
    // is quadratic while the elements stay in it.
    std::vector<BackupElement> records;
    bool isArray = false;
    const auto readElement = [&](int depth, Event event, json &value) {
        if (depth > maxNesting)
            throw FormatError(QStringLiteral("The backup's contents are nested too deeply."));
        if (depth == 0 && event == Event::array_start)
            isArray = true;
        if (depth != 1 || !isArray)
            return true;
        switch (event) {
        case Event::object_end: {
            const auto secret = value.find("secret");
            records.push_back(
                {OTPCollection::fromJson(value), secret != value.end() && secret->is_string()});
            return false;
        }
        case Event::array_start:
        case Event::value:
            throw FormatError(QStringLiteral("The backup holds an entry that is not an account."));
        default:
            return true;
        }
    };
    // The parser takes a NUL character for the end of the input, which would
    // let anything after it pass unread; a JSON text never holds a raw one.
    if (text.contains(QChar(u'\0')))
        throw FormatError(QStringLiteral("The backup's contents are not valid JSON."));
    try {
        // The records are taken by the callback; what is left of the tree is empty.
        [[maybe_unused]] const json rest = json::parse(text.toStdString(), readElement);
    } catch (const json::exception &) {
        throw FormatError(QStringLiteral("The backup's contents are not valid JSON."));
    }
    if (!isArray)
        throw FormatError(QStringLiteral("The backup's contents are not a list of accounts."));
    return records;
}

std::vector<OTPCollectionPtr> readBackupPayload(const QString &text)
{
    std::vector<OTPCollectionPtr> records;
    for (BackupElement &element : readBackupElements(text))
        records.push_back(std::move(element.record));
    return records;
}

} // namespace pendrel
