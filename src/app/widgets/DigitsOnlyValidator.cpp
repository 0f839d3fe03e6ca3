#include "widgets/DigitsOnlyValidator.h"

#include <algorithm>

namespace pendrel::app {

DigitsOnlyValidator::DigitsOnlyValidator(int maxLength, QObject *parent)
    : QValidator(parent), _maxLength(maxLength)
{
}

QValidator::State DigitsOnlyValidator::validate(QString &input, int &position) const
{
    // QLineEdit takes the text as changed here; the cursor moves back by the
    // characters dropped before it.
    QString digits;
    digits.reserve(input.size());
    int newPosition = position;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (i < position)
            --newPosition;
    }
    if (_maxLength > 0 && digits.size() > _maxLength)
        digits.truncate(_maxLength);
    input = digits;
    position = std::min(newPosition, static_cast<int>(digits.size()));
    return Acceptable;
}

} // namespace pendrel::app
