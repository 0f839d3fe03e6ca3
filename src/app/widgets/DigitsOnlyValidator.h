#pragma once
// A field filter that keeps only the digits 0 to 9: every other typed or
// pasted character is dropped (not the whole paste refused), and digits past
// an optional length limit are cut off.

#include <QValidator>

namespace pendrel::app {

class DigitsOnlyValidator : public QValidator {
    Q_OBJECT
public:
    // maxLength 0 means no limit.
    explicit DigitsOnlyValidator(int maxLength = 0, QObject *parent = nullptr);

    State validate(QString &input, int &position) const override;

private:
    int _maxLength;
};

} // namespace pendrel::app
