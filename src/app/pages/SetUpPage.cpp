/*
 * Collects the details of one account, computes its first code and stores it. The type selector
 * decides whether the period or the counter is on show, and the validators of those two fields ask
 * for the same type, so the hidden one cannot block a save. Validators are wrapped by
 * checkedOnSave and apply their rules only while saveSetup has _saving set. Saving then runs in a
 * fixed order: validate, build the record, compute the code, add to the store, note the new key,
 * go home. A failure at any of the first four steps shows a snack bar and keeps the form.
 */
#include "pages/SetUpPage.h"

#include "collections/OTPCollection.h"
#include "common/Errors.h"
#include "otp/Algorithm.h"
#include "otp/OtpForRecord.h"
#include "store/AccountBox.h"
#include "stores/AppStore.h"
#include "themes/AppTheme.h"
#include "time/Clock.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"
#include "widgets/DecorativeGlyph.h"
#include "widgets/DigitsOnlyValidator.h"
#include "widgets/SegmentedSelector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {

// These strings are the selector's values, the ones compared when fields are shown or checked, and
// what saveSetup stores as the record's otpType, so the uses must change together.
const QString totp = QStringLiteral("totp");
const QString hotp = QStringLiteral("hotp");
// Material Icons "arrow_drop_down".
const QChar dropDownIcon(0xe5c5);

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    AppTheme::setTextRole(label, "titleMedium");
    return label;
}

} // namespace

SetUpPage::SetUpPage(AccountBox &accounts, QWidget *parent)
    : GridPage(QStringLiteral("setupPage"), parent), _accounts(accounts)
{
    setTopBar(
        customAppBar(this, QStringLiteral("Enter a setup key"), QStringLiteral("small_screen")));

    addBackRow();
    grid()->addWidget(
        makeIntroduction(
            QStringLiteral("setup"), QStringLiteral("Enter a setup key"),
            {QStringLiteral(
                 "Add details for an account you would like to generate a one-time password for."),
             QStringLiteral(
                 "You don't know what settings are right? Simply keep the prefilled settings and "
                 "add create your OTP account.")}),
        {.xs = 12, .md = 6});
    grid()->addWidget(buildForm(), {.xs = 12, .md = 6});
    // The selector's signal covers later changes; this call sets the first state. It has to follow
    // buildForm, which creates the selector and both fields it shows or hides.
    showFieldsOfType();
}

std::optional<qint64> SetUpPage::readNumber(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Checked by hand because toLongLong also takes a sign and surrounding spaces. Here "-5" and "
    // 7" both give 0, and so do digits of other scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    // With nothing but digits left, a failed conversion can only mean overflow:
    // "9223372036854775807" is returned as it is, while "9223372036854775808" gives none.
    bool fits = false;
    const qint64 value = text.toLongLong(&fits, 10);
    if (!fits)
        return std::nullopt;
    return value;
}

QString SetUpPage::selectedType() const
{
    return _type->value();
}

// Fields appear in the order of these calls, and each one joins _form, so "SAVE" validates it even
// while it is hidden. The layout must already belong to a widget, since that widget becomes the
// field's parent.
FormField *SetUpPage::addField(QLayout *layout, const QString &name, const QString &label,
                               const QString &hint)
{
    auto *field = new FormField(name, {.label = label, .hint = hint}, layout->parentWidget());
    layout->addWidget(field);
    _form.add(field);
    return field;
}

QWidget *SetUpPage::buildForm()
{
    const FormColumn form = makeFormColumn();
    QVBoxLayout *card = form.fields;
    QWidget *cardWidget = form.card;

    auto *typeBlock = new QWidget(cardWidget);
    auto *typeLayout = new QVBoxLayout(typeBlock);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->setSpacing(6);
    QLabel *typeLabel =
        fieldLabel(QStringLiteral("Select the type of password you want to generate"), typeBlock);
    typeLayout->addWidget(typeLabel);
    _type = new SegmentedSelector(QStringLiteral("otpType"),
                                  {{QStringLiteral("TOTP"), totp}, {QStringLiteral("HOTP"), hotp}},
                                  typeBlock);
    // The label names the selector for assistive tools.
    typeLabel->setBuddy(_type);
    // Connected before _period and _counter exist, so the selection must not change until the rest
    // of the form is built: the slot dereferences both.
    connect(_type, &SegmentedSelector::valueChanged, this, &SetUpPage::showFieldsOfType);
    typeLayout->addWidget(_type, 0, Qt::AlignLeft);
    card->addWidget(typeBlock);

    _accountName = addField(card, QStringLiteral("accountName"), QStringLiteral("Account name"),
                            QStringLiteral("Enter account name"));
    // checkedOnSave gets the field's pointer by value, so the member has to be assigned first, as
    // the line above does.
    _accountName->setValidator(checkedOnSave(
        _accountName, limitedTo(textLimits::accountName,
                                requiredField(QStringLiteral("Account name is required")))));

    _issuer = addField(card, QStringLiteral("issuer"), QStringLiteral("Issuer"),
                       QStringLiteral("Enter issuer"));
    // No required rule is passed here, unlike for the account name and the secret key.
    _issuer->setValidator(checkedOnSave(_issuer, limitedTo(textLimits::issuerName)));

    _secretKey = addField(card, QStringLiteral("secretKey"), QStringLiteral("Secret key"),
                          QStringLiteral("Enter secret key"));
    _secretKey->setValidator(checkedOnSave(
        _secretKey,
        limitedTo(textLimits::secretKey, requiredField(QStringLiteral("Secret key is required")))));

    _period = addField(card, QStringLiteral("period"), QStringLiteral("Period in seconds (30-60)"),
                       QStringLiteral("Enter seconds"));
    _period->lineEdit()->setValidator(new DigitsOnlyValidator(2, _period));
    _period->setText(QStringLiteral("30"));
    _period->setValidator(checkedOnSave(
        _period,
        [this, required = requiredField(QStringLiteral("Period seconds is required"))](
            const QString &text) -> std::optional<QString> {
            // The type is read when the rule runs, not when it is built, so an empty period
            // matters only if TOTP is selected at the time of saving.
            if (selectedType() != totp)
                return std::nullopt;
            return required(text);
        }));

    _counter = addField(card, QStringLiteral("counter"), QStringLiteral("Current counter value"),
                        QStringLiteral("Enter counter"));
    _counter->lineEdit()->setValidator(new DigitsOnlyValidator(0, _counter));
    _counter->setText(QStringLiteral("0"));
    _counter->setValidator(
        checkedOnSave(_counter, [this](const QString &text) -> std::optional<QString> {
            if (selectedType() != hotp)
                return std::nullopt;
            // The empty text needs its own test because readNumber turns it into 0, which is a
            // valid counter.
            if (text.isEmpty())
                return QStringLiteral("counter value is required");
            // Tests whether there is a value, not whether it is nonzero: "0" passes, and only a
            // number past the 64-bit range is refused.
            if (!readNumber(text))
                return QStringLiteral("counter value is too large");
            return std::nullopt;
        }));

    _digits = addField(card, QStringLiteral("digits"), QStringLiteral("Digits (6-8)"),
                       QStringLiteral("Enter digit"));
    _digits->lineEdit()->setValidator(new DigitsOnlyValidator(0, _digits));
    _digits->setText(QStringLiteral("6"));
    // Judged by value, not by spelling: "06" reads as 6 and passes, while "7" and "10" get "Digits
    // is invalid". This field is used by both types, so the rule does not look at the selector.
    _digits->setValidator(checkedOnSave(_digits, [](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Digits is required");
        // A value past the 64-bit range is neither 6 nor 8 either.
        const std::optional<qint64> digits = readNumber(text);
        if (digits != 6 && digits != 8)
            return QStringLiteral("Digits is invalid");
        return std::nullopt;
    }));

    auto *algorithmBlock = new QWidget(cardWidget);
    auto *algorithmLayout = new QVBoxLayout(algorithmBlock);
    algorithmLayout->setContentsMargins(0, 0, 0, 0);
    algorithmLayout->setSpacing(6);
    QLabel *algorithmLabel = fieldLabel(QStringLiteral("Algorithm"), algorithmBlock);
    algorithmLayout->addWidget(algorithmLabel);
    _algorithm = new QComboBox(algorithmBlock);
    _algorithm->setObjectName(QStringLiteral("algorithm"));
    // Where a drop-down's accessible name is its current item (Linux), the
    // label reaches assistive tools through this link.
    _algorithm->setAccessibleName(QStringLiteral("Algorithm"));
    algorithmLabel->setBuddy(_algorithm);
    // saveSetup stores the current item's text as the record's algorithm, so what algorithmName
    // returns is both the label on screen and the stored value.
    for (const Algorithm algorithm : allAlgorithms)
        _algorithm->addItem(algorithmName(algorithm));
    // The outlined box drops the style's arrow; an icon takes its place.
    // Named before the layout gives it a parent: the box is polished by now,
    // and a child is styled as it joins it.
    auto *arrow = new DecorativeGlyph(dropDownIcon);
    arrow->setObjectName(QStringLiteral("algorithmArrow"));
    auto *arrowLayout = new QHBoxLayout(_algorithm);
    arrowLayout->setContentsMargins(0, 0, 8, 0);
    // The stretch takes up the free width and pushes the arrow to the right edge, 8 pixels in from
    // it.
    arrowLayout->addStretch(1);
    arrowLayout->addWidget(arrow);
    algorithmLayout->addWidget(_algorithm);
    card->addWidget(algorithmBlock);

    QPushButton *submit =
        addSubmitButton(form, QStringLiteral("SAVE"), QStringLiteral("saveButton"));
    connect(submit, &QPushButton::clicked, this, &SetUpPage::saveSetup);
    submitOnEnter(submit);
    focusOnShow(_accountName->lineEdit());
    return form.column;
}

Validator SetUpPage::checkedOnSave(FormField *field, Validator rule)
{
    // The closure looks at _saving each time it runs. Outside a save it hands back the message
    // already on the field, so validating again while the user types neither adds nor clears one.
    // For example, "Account name is required" stays while a name is typed and goes at the next
    // "SAVE", when the real rule runs.
    return [this, field, rule = std::move(rule)](const QString &text) -> std::optional<QString> {
        if (_saving)
            return rule(text);
        const QString shown = field->errorText();
        if (shown.isEmpty())
            return std::nullopt;
        return shown;
    };
}

void SetUpPage::showFieldsOfType()
{
    // Both texts live on whichever field is on show.
    _period->setVisible(selectedType() == totp);
    // Hiding leaves a field's text alone, so switching to the other type and back loses nothing. A
    // hidden field stays part of _form, which is why the period and counter rules test the type
    // themselves.
    _counter->setVisible(selectedType() == hotp);
}

void SetUpPage::saveSetup()
{
    // The flag must be up for exactly this validation. Without it the validators would only repeat
    // the messages on show, and a first "SAVE" with empty fields would pass; left up, the rules
    // would run on typing too.
    _saving = true;
    const bool valid = _form.validate();
    _saving = false;
    if (!valid) {
        customSnackBar(this, QStringLiteral("Form fields are required"), QStringLiteral("error"));
        return;
    }

    // A counter past the 64-bit range only passes the form while it is not
    // used (a time-based account); it is then kept as 0.
    const OTPCollectionPtr record = OTPCollection::create({
        .otpType = selectedType(),
        .accountName = _accountName->text(),
        .otpValue = QString(),
        .periodSeconds = readNumber(_period->text()).value_or(0),
        .currentCounter = readNumber(_counter->text()).value_or(0),
        .otpLength = readNumber(_digits->text()).value_or(0),
        .secretKey = _secretKey->text(),
        .algorithm = _algorithm->currentText(),
        .issuerName = _issuer->text(),
        .isActive = true,
        .createdAt = clock().nowLocal(),
    });
    try {
        // The code is computed before the record reaches the store, so a key or setting it cannot
        // be computed from ends the save with nothing added.
        record->otpValue = generateOTPBasedOnCollection(*record);
    } catch (const PendrelError &error) {
        customSnackBar(this, error.message().remove(QStringLiteral("FormatException:")),
                       QStringLiteral("error"));
        return;
    }

    qint64 key = 0;
    try {
        // `key` identifies the stored account and is used only after a successful add; the 0 above
        // never gets past the catch.
        key = _accounts.add(record);
    } catch (const PendrelError &error) {
        // The store has undone the add; nothing of the account remains.
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }
    // Done before leaving, so that the newest account is already marked when the home screen
    // opens.
    AppStore::instance().setLastOTPGenerated(key);
    goHomeWithMessage(this, QStringLiteral("Your setup has been saved successfully."));
}

} // namespace pendrel::app
