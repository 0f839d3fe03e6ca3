#pragma once
// The key a record is stored under: an integer, as the store hands out to
// new records, or a text, which data files may also hold. Keys order
// integers first, then texts by their UTF-16 code units.

#include <QString>
#include <optional>
#include <variant>

namespace pendrel {

class RecordKey {
public:
    // Implicit: integer keys are what the store gives out and what most
    // callers pass.
    RecordKey(qint64 integer) : _value(integer) {} // NOLINT(google-explicit-constructor)

    // Throws ArgumentError for a text of more than 255 bytes in UTF-8, the
    // most a frame of the data file can hold, or one that is not valid UTF-16.
    static RecordKey text(const QString &text);

    bool isInteger() const { return std::holds_alternative<qint64>(_value); }
    // The integer of an integer key; none for a text key.
    std::optional<qint64> integer() const;
    // The text of a text key; none for an integer key.
    std::optional<QString> textValue() const;

    // For messages: the number, or the text in double quotes.
    QString toString() const;

    friend bool operator==(const RecordKey &a, const RecordKey &b) { return a._value == b._value; }
    // Spares comparisons with a plain number the conversion, which would make
    // them ambiguous with their reversed form.
    friend bool operator==(const RecordKey &a, qint64 b) { return a.integer() == b; }
    friend bool operator<(const RecordKey &a, const RecordKey &b) { return a._value < b._value; }

private:
    explicit RecordKey(QString text) : _value(std::move(text)) {}

    std::variant<qint64, QString> _value;
};

} // namespace pendrel
