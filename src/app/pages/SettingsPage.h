#pragma once
// The settings screen ("/settings"): one form for the settings a user changes
// in the app (auto-lock time, clipboard clearing delay, theme), saved to the
// settings file and in force at once; one to change the app password, which
// needs the current one; and the security section, which turns the
// encryption of the accounts on or off after asking for the app password in
// a dialog. Enter in a field submits its own form.

#include "auth/AppPassword.h"
#include "pages/GridPage.h"
#include "widgets/FormField.h"

class QLabel;
class QPushButton;

namespace pendrel::app {

class SegmentedSelector;

class SettingsPage : public GridPage {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    // The submissions run by "SAVE" and "CHANGE PASSWORD".
    void saveSettings();
    void changePassword();
    // "TURN ON ENCRYPTION" or "TURN OFF ENCRYPTION": the password dialog.
    void openEncryptionDialog();

private:
    QWidget *buildSettingsForm();
    QWidget *buildPasswordForm();
    QWidget *buildSecuritySection();
    // Shows the mode the accounts are in now.
    void showEncryptionState();
    void switchEncryption(const QString &password, QWidget *dialog);

    AppPassword _appPassword;

    Form _settingsForm;
    FormField *_autoLock = nullptr;
    FormField *_clipboardClear = nullptr;
    SegmentedSelector *_theme = nullptr;

    Form _passwordForm;
    FormField *_current = nullptr;
    FormField *_password = nullptr;
    FormField *_confirm = nullptr;

    QLabel *_encryptionState = nullptr;
    QPushButton *_encryptionButton = nullptr;
};

} // namespace pendrel::app
