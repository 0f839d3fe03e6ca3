#include "collections/RecordKey.h"

#include "common/Errors.h"

namespace pendrel {
namespace {
// A text key's length travels in one byte.
constexpr qsizetype maxTextKeyBytes = 255;
} // namespace

RecordKey RecordKey::text(const QString &text)
{
    // A lone surrogate has no UTF-8 form: the key would come back different.
    if (!QStringView(text).isValidUtf16())
        throw ArgumentError(QStringLiteral("A text key holds a broken character."));
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > maxTextKeyBytes)
        throw ArgumentError(QStringLiteral("A text key may have at most %1 bytes in UTF-8, not %2.")
                                .arg(maxTextKeyBytes)
                                .arg(bytes));
    return RecordKey(text);
}

std::optional<qint64> RecordKey::integer() const
{
    if (_text)
        return std::nullopt;
    return _integer;
}

std::optional<QString> RecordKey::textValue() const
{
    if (_text)
        return _text->value;
    return std::nullopt;
}

QString RecordKey::toString() const
{
    if (!_text)
        return QString::number(_integer);
    return QLatin1Char('"') + _text->value + QLatin1Char('"');
}

} // namespace pendrel
