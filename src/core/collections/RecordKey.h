#pragma once
// The key a record is stored under: an integer, as the store hands out to
// new records, or a text, which data files may also hold. Keys order
// integers first, then texts by their UTF-16 code units.

#include <QSharedData>
#include <QString>
#include <optional>

namespace pendrel {

// Sixteen bytes: the store holds one key per account in its table, and each
// stored record holds its own.
class RecordKey {
public:
    // Implicit: integer keys are what the store gives out and what most
    // callers pass.
    RecordKey(qint64 integer) : _integer(integer) {} // NOLINT(google-explicit-constructor)

    // Throws ArgumentError for a text of more than 255 bytes in UTF-8, the
    // most a frame of the data file can hold, or one that is not valid UTF-16.
    static RecordKey text(const QString &text);

    bool isInteger() const { return !_text; }
    // The integer of an integer key; none for a text key.
    std::optional<qint64> integer() const;
    // The text of a text key; none for an integer key.
    std::optional<QString> textValue() const;

    // For messages: the number, or the text in double quotes.
    QString toString() const;

    friend bool operator==(const RecordKey &a, const RecordKey &b)
    {
        if (!a._text || !b._text)
            return !a._text && !b._text && a._integer == b._integer;
        return a._text->value == b._text->value;
    }
    // Spares comparisons with a plain number the conversion, which would make
    // them ambiguous with their reversed form.
    friend bool operator==(const RecordKey &a, qint64 b) { return !a._text && a._integer == b; }
    friend bool operator<(const RecordKey &a, const RecordKey &b)
    {
        if (!a._text)
            return b._text || a._integer < b._integer;
        return b._text && a._text->value < b._text->value;
    }

private:
    // A text key's text, shared by the copies of the key: text keys are
    // rare, and an integer key pays a null pointer for them instead of the
    // room of a QString.
    struct Text : QSharedData {
        explicit Text(QString text) : value(std::move(text)) {}
        const QString value;
    };

    explicit RecordKey(QString text) : _text(new Text(std::move(text))) {}

    // Unused by a text key.
    qint64 _integer = 0;
    QExplicitlySharedDataPointer<const Text> _text;
};

} // namespace pendrel
