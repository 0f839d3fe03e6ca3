#pragma once
// The content of an in-window dialog that asks for the app password before
// a step that needs it (turning the encryption of the accounts on or off):
// a title, one line on what happens, the password field, and CANCEL beside
// the action's button. Enter in the field submits; the host's Escape cancels.

#include "widgets/FormField.h"

#include <QWidget>

class QPushButton;

namespace pendrel::app {

class PasswordPromptDialog : public QWidget {
    Q_OBJECT
public:
    PasswordPromptDialog(const QString &title, const QString &text, const QString &actionLabel,
                         const QString &actionObjectName, QWidget *parent = nullptr);

    FormField *passwordField() const { return _password; }

    // Sends submitted() when the field is filled; otherwise shows why not.
    void submit();
    // Closes the dialog that shows this content, and with it the password.
    void close();

Q_SIGNALS:
    // The typed password; the receiver closes the dialog or asks again.
    void submitted(const QString &password);

private:
    Form _form;
    FormField *_password;
    QPushButton *_action;
};

} // namespace pendrel::app
