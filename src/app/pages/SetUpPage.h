#pragma once
// The account setup form ("/setup"): the kind of password, account name,
// issuer, secret key, period or counter, digits and algorithm. Saving
// computes the first code, adds the account to the store, marks it as the
// newest one and opens a fresh home screen.

#include "pages/GridPage.h"
#include "widgets/FormField.h"

#include <optional>

class QComboBox;

namespace pendrel {
class AccountBox;
}

namespace pendrel::app {

class SegmentedSelector;

class SetUpPage : public GridPage {
    Q_OBJECT
public:
    explicit SetUpPage(AccountBox &accounts, QWidget *parent = nullptr);

    // The one rule for the number fields, for validating and saving alike: a
    // text of the digits 0 to 9 alone is its decimal value, any other text
    // (the empty one included) is 0; none when the value is past the signed
    // 64-bit range.
    static std::optional<qint64> readNumber(const QString &text);

    QString selectedType() const;

    // The submission run by "SAVE".
    void saveSetup();

private:
    AccountBox &_accounts;
    QWidget *buildForm();
    FormField *addField(QLayout *layout, const QString &name, const QString &label,
                        const QString &hint);
    // Checks the rule only while "SAVE" validates the form; as the user types,
    // a field keeps whatever message the last "SAVE" gave it.
    Validator checkedOnSave(FormField *field, Validator rule);
    void showFieldsOfType();

    Form _form;
    bool _saving = false;
    SegmentedSelector *_type = nullptr;
    FormField *_accountName = nullptr;
    FormField *_issuer = nullptr;
    FormField *_secretKey = nullptr;
    FormField *_period = nullptr;
    FormField *_counter = nullptr;
    FormField *_digits = nullptr;
    QComboBox *_algorithm = nullptr;
};

} // namespace pendrel::app
