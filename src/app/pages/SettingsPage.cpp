/*
 * Shows three cards: general settings, a change of the app password, and the switch for encrypting
 * the accounts. The first two are validated forms, each with its own Form object, so an invalid
 * entry in one does not hold up the other. General settings go through UserSettings, whereas the
 * password and the encryption both go through the one _appPassword object, which is also asked for
 * the current mode. Operations report failure as an optional text that is shown in a snack bar; an
 * empty optional means success. The page stays open after each of them.
 */
#include "pages/SettingsPage.h"

#include "components/PasswordPromptDialog.h"
#include "platform/Services.h"
#include "stores/AppVault.h"
#include "stores/UserSettings.h"
#include "themes/AppTheme.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"
#include "widgets/DigitsOnlyValidator.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/SegmentedSelector.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pendrel::app {

namespace {

// A whole number from 0 to `max`. The field takes digits only, so anything
// else is an empty text or one too long for an int.
Validator wholeNumberUpTo(int max)
{
    // The limit is copied into the closure, which serves as the field's rule long after this call.
    // With a `max` of 60, "60" and "007" pass, while "61", an empty text and "99999999999", which
    // overflows an int, all get "Enter a number from 0 to 60".
    return [max](const QString &text) -> std::optional<QString> {
        bool whole = false;
        const int value = text.toInt(&whole);
        if (!whole || value < 0 || value > max)
            return QStringLiteral("Enter a number from 0 to %1").arg(max);
        return std::nullopt;
    };
}

// A digits-only field showing `value` that accepts 0 to `max`.
FormField *wholeNumberField(const QString &objectName, FormField::Options options, int value,
                            int max, QWidget *card)
{
    auto *field = new FormField(objectName, std::move(options), card);
    // Two validators work here. This one belongs to the line edit and restricts what can be typed;
    // the one set below belongs to the form field and judges the whole text, giving the message to
    // show.
    field->lineEdit()->setValidator(new DigitsOnlyValidator(0, field));
    field->setText(QString::number(value));
    field->setValidator(wholeNumberUpTo(max));
    return field;
}

// The heading at the top of a form card.
QLabel *cardHeading(const QString &text, const QString &objectName, QWidget *card)
{
    auto *heading = new QLabel(text, card);
    heading->setObjectName(objectName);
    heading->setWordWrap(true);
    AppTheme::setTextRole(heading, "titleLarge");
    return heading;
}

} // namespace

// _appPassword is set up in the initialiser list because the constructor's body already needs it:
// buildSecuritySection asks it for the mode to put the first texts on screen.
SettingsPage::SettingsPage(QWidget *parent)
    : GridPage(QStringLiteral("settingsPage"), parent),
      _appPassword(Services::instance().preferences(),
                   Services::instance().settings().authPassphrase, &AppVault::instance())
{
    setTopBar(customAppBar(this, QStringLiteral("Settings"), QStringLiteral("small_screen")));

    addBackRow();
    grid()->addWidget(
        makeIntroduction(QStringLiteral("settings"), QStringLiteral("Settings"),
                         {QStringLiteral("Choose when Pendrel locks and clears copied codes, how "
                                         "it looks, change the app password, and whether the "
                                         "accounts are encrypted.")}),
        {.xs = 12, .md = 6});

    // The forms one above the other, in the column beside the introduction.
    auto *forms = new QWidget(body());
    auto *formsLayout = new QVBoxLayout(forms);
    formsLayout->setContentsMargins(0, 0, 0, 0);
    formsLayout->setSpacing(32);
    formsLayout->addWidget(buildSettingsForm());
    formsLayout->addWidget(buildPasswordForm());
    formsLayout->addWidget(buildSecuritySection());
    grid()->addWidget(forms, {.xs = 12, .md = 6});
}

QWidget *SettingsPage::buildSettingsForm()
{
    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;
    QVBoxLayout *cardLayout = form.fields;
    card->setAccessibleName(QStringLiteral("Settings"));
    cardLayout->addWidget(
        cardHeading(QStringLiteral("Settings"), QStringLiteral("settingsCardHeading"), card));

    // Both number fields and the theme start from the settings in force, so saving without a
    // change writes the same values back.
    const AppSettings &settings = Services::instance().settings();
    _autoLock = wholeNumberField(QStringLiteral("autoLockMinutes"),
                                 {.label = QStringLiteral("Auto-lock after"),
                                  .hint = QStringLiteral("Minutes, 0 = never"),
                                  .help = QStringLiteral("Minutes without input before Pendrel "
                                                         "locks; 0 means never.")},
                                 settings.autoLockMinutes, AppSettings::maxAutoLockMinutes, card);
    _clipboardClear = wholeNumberField(
        QStringLiteral("clipboardClearSeconds"),
        {.label = QStringLiteral("Clear copied codes after"),
         .hint = QStringLiteral("Seconds, 0 = never"),
         .help = QStringLiteral("Seconds before a copied code leaves the clipboard; 0 means "
                                "never.")},
        settings.clipboardClearSeconds, AppSettings::maxClipboardClearSeconds, card);

    // Adding to the layout puts a field on the card; adding to _settingsForm makes saveSettings
    // validate it. A new field needs both.
    for (FormField *field : {_autoLock, _clipboardClear}) {
        cardLayout->addWidget(field);
        _settingsForm.add(field);
    }

    // The theme stays outside _settingsForm: one of three fixed choices needs no rule, and
    // saveSettings reads it straight from the selector.
    auto *themeBlock = new QWidget(card);
    auto *themeLayout = new QVBoxLayout(themeBlock);
    themeLayout->setContentsMargins(0, 0, 0, 0);
    themeLayout->setSpacing(6);
    auto *themeLabel = new QLabel(QStringLiteral("Theme"), themeBlock);
    themeLabel->setObjectName(QStringLiteral("themeLabel"));
    AppTheme::setTextRole(themeLabel, "titleMedium");
    themeLayout->addWidget(themeLabel);
    using Theme = AppSettings::Theme;
    // The values are the names from AppSettings::themeName rather than the labels, because
    // saveSettings turns the chosen value back into a Theme with themeNamed. The labels can change
    // without touching that.
    _theme =
        new SegmentedSelector(QStringLiteral("theme"),
                              {{QStringLiteral("System"), AppSettings::themeName(Theme::System)},
                               {QStringLiteral("Light"), AppSettings::themeName(Theme::Light)},
                               {QStringLiteral("Dark"), AppSettings::themeName(Theme::Dark)}},
                              themeBlock);
    _theme->setAccessibleName(QStringLiteral("Theme"));
    themeLabel->setBuddy(_theme);
    _theme->setValue(AppSettings::themeName(settings.theme));
    themeLayout->addWidget(_theme, 0, Qt::AlignLeft);
    cardLayout->addWidget(themeBlock);

    QPushButton *submit =
        addSubmitButton(form, QStringLiteral("SAVE"), QStringLiteral("saveButton"));
    connect(submit, &QPushButton::clicked, this, &SettingsPage::saveSettings);
    // The column is passed because this page has two forms that submit on Enter, each with its own
    // button.
    submitOnEnter(submit, form.column);
    focusOnShow(_autoLock->lineEdit());
    return form.column;
}

QWidget *SettingsPage::buildPasswordForm()
{
    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;
    QVBoxLayout *cardLayout = form.fields;
    card->setAccessibleName(QStringLiteral("Change app password"));
    cardLayout->addWidget(cardHeading(QStringLiteral("Change app password"),
                                      QStringLiteral("passwordCardHeading"), card));

    _current = new FormField(QStringLiteral("currentPassword"),
                             {.label = QStringLiteral("Enter current password"),
                              .hint = QStringLiteral("Enter current password"),
                              .password = true,
                              .showToggle = true},
                             card);
    // Only an empty text is refused here. Whether the password is the right one is left to
    // _appPassword.change when the form is submitted.
    _current->setValidator(requiredField(QStringLiteral("Password is required")));

    // The new password as the register form asks for it.
    const NewPasswordFields fresh =
        newPasswordFields(QStringLiteral("newPassword"), QStringLiteral("confirmPassword"), card);
    // Both pointers are kept for the form and for the reset after a change. changePassword passes
    // on the text of _password only; _confirm is there to be validated.
    _password = fresh.password;
    _confirm = fresh.confirm;

    for (FormField *field : {_current, _password, _confirm}) {
        cardLayout->addWidget(field);
        _passwordForm.add(field);
    }

    QPushButton *submit = addSubmitButton(form, QStringLiteral("CHANGE PASSWORD"),
                                          QStringLiteral("changePasswordButton"));
    connect(submit, &QPushButton::clicked, this, &SettingsPage::changePassword);
    submitOnEnter(submit, form.column);
    return form.column;
}

QWidget *SettingsPage::buildSecuritySection()
{
    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;
    QVBoxLayout *cardLayout = form.fields;
    card->setAccessibleName(QStringLiteral("Security"));
    cardLayout->addWidget(
        cardHeading(QStringLiteral("Security"), QStringLiteral("securityCardHeading"), card));

    auto *explanation =
        new QLabel(QStringLiteral("Encrypt the accounts on this computer with the app password. "
                                  "Without it, a copy of your files shows nothing."),
                   card);
    explanation->setObjectName(QStringLiteral("securityText"));
    explanation->setWordWrap(true);
    AppTheme::setTextRole(explanation, "bodyMedium");
    cardLayout->addWidget(explanation);

    _encryptionState = new QLabel(card);
    _encryptionState->setObjectName(QStringLiteral("encryptionState"));
    AppTheme::setTextRole(_encryptionState, "titleMedium");
    cardLayout->addWidget(_encryptionState);

    // Created without a text or an object name, since both depend on the mode; showEncryptionState
    // fills them in.
    _encryptionButton = addSubmitButton(form, QString(), QString());
    connect(_encryptionButton, &QPushButton::clicked, this, &SettingsPage::openEncryptionDialog);
    // Has to come after the label and the button are created, as it writes to both.
    showEncryptionState();
    return form.column;
}

void SettingsPage::showEncryptionState()
{
    // The mode is asked for afresh on each call instead of being kept in a flag, so the screen
    // cannot drift from what _appPassword reports.
    const bool on = _appPassword.encrypted();
    _encryptionState->setText(on ? QStringLiteral("Encryption is on.")
                                 : QStringLiteral("Encryption is off."));
    _encryptionButton->setText(on ? QStringLiteral("TURN OFF ENCRYPTION")
                                  : QStringLiteral("TURN ON ENCRYPTION"));
    // The object name follows the mode along with the text, so code that looks the button up by
    // name must use the one for the current mode.
    _encryptionButton->setObjectName(on ? QStringLiteral("turnOffEncryptionButton")
                                        : QStringLiteral("turnOnEncryptionButton"));
}

void SettingsPage::openEncryptionDialog()
{
    // Picks the wording only. Nothing is switched until the dialog sends a password, and
    // switchEncryption then works out the direction for itself.
    const bool on = _appPassword.encrypted();
    auto *prompt = new PasswordPromptDialog(
        on ? QStringLiteral("Turn off encryption") : QStringLiteral("Turn on encryption"),
        on ? QStringLiteral("The accounts will be kept unencrypted on this computer, and the app "
                            "password beside them. Enter the app password to go on.")
           : QStringLiteral("The accounts will be encrypted with the app password. A forgotten "
                            "password cannot be recovered and leaves them unreadable, so keep a "
                            "backup. Enter the app password to go on."),
        on ? QStringLiteral("TURN OFF") : QStringLiteral("TURN ON"),
        QStringLiteral("confirmEncryptionButton"));
    // The dialog goes along with the password because switchEncryption decides whether it closes.
    // As the connection ends with its sender, the captured pointer is not used after the prompt is
    // gone.
    connect(prompt, &PasswordPromptDialog::submitted, this,
            [this, prompt](const QString &password) { switchEncryption(password, prompt); });
    // The width is capped at 480: a dynamic width of 600 gives 480, one of 400 stays 400.
    ModalDialogHost::open(this, prompt, std::min(dynamicWidthValue(this), 480));
}

void SettingsPage::switchEncryption(const QString &password, QWidget *dialog)
{
    // Read before the switch and kept, because encrypted() gives the opposite answer once it has
    // succeeded. The closing message needs the direction that was asked for.
    const bool turnOn = !_appPassword.encrypted();
    std::optional<QString> error;
    {
        // Deriving the vault's key holds the loop for a moment.
        const WaitCursor busy;
        // The inner block ends the wait cursor as soon as the call returns, before a message is
        // shown or the dialog closes.
        error = turnOn ? _appPassword.turnOnEncryption(password)
                       : _appPassword.turnOffEncryption(password);
    }
    // An empty optional never equals a text, so success passes this test. A wrong password is the
    // one result that returns with the dialog still open.
    if (error == AppPassword::incorrectMessage) {
        // Another try in the same dialog.
        customSnackBar(this, *error, QStringLiteral("error"));
        return;
    }
    // The host is looked up from the dialog and may be null, hence the test. The dialog is not
    // touched after this point.
    if (ModalDialogHost *host = ModalDialogHost::of(dialog))
        host->close();
    // After a failure too: the mode in force is what the screen shows.
    showEncryptionState();
    // Other errors arrive here with the dialog already closed, so trying again starts from the
    // button on the card.
    if (error) {
        customSnackBar(this, *error, QStringLiteral("error"));
        return;
    }
    customSnackBar(this, turnOn ? QStringLiteral("Encryption is on.")
                                : QStringLiteral("Encryption is off."));
}

void SettingsPage::saveSettings()
{
    // Must come before the texts are read: the conversions below do not check for failure and rely
    // on both fields having passed their rule.
    if (!_settingsForm.validate()) {
        customSnackBar(this, QStringLiteral("Settings fields are invalid."),
                       QStringLiteral("error"));
        return;
    }
    // The settings not on this screen stay as they are.
    AppSettings settings = Services::instance().settings();
    settings.autoLockMinutes = _autoLock->text().toInt();
    settings.clipboardClearSeconds = _clipboardClear->text().toInt();
    // A name that themeNamed does not know falls back to the system theme instead of stopping the
    // save.
    settings.theme = AppSettings::themeNamed(_theme->value()).value_or(AppSettings::Theme::System);
    // The edited copy is handed over whole, so the three values are applied in one call. On an
    // error the fields keep what was entered, ready for another try.
    if (const std::optional<QString> error = UserSettings::instance().apply(settings)) {
        customSnackBar(this, *error, QStringLiteral("error"));
        return;
    }
    customSnackBar(this, QStringLiteral("Settings have been saved."));
}

void SettingsPage::changePassword()
{
    // Checks the three password fields only; the general settings on the same page may be invalid
    // at the time without getting in the way.
    if (!_passwordForm.validate()) {
        customSnackBar(this, QStringLiteral("Fields are required."), QStringLiteral("error"));
        return;
    }
    std::optional<QString> error;
    {
        // In vault mode the key is wrapped anew under a derived key.
        const WaitCursor busy;
        // Takes the current password first and the new one second. The braces around the call
        // bring the normal cursor back before the outcome is shown.
        error = _appPassword.change(_current->text(), _password->text());
    }
    // Returning here skips the reset below, so after a failure the entered texts stay and can be
    // corrected.
    if (error) {
        customSnackBar(this, *error, QStringLiteral("error"));
        return;
    }
    // No password stays on the screen once it has done its work.
    for (FormField *field : {_current, _password, _confirm})
        field->reset();
    customSnackBar(this, QStringLiteral("Password has been changed."));
}

} // namespace pendrel::app
