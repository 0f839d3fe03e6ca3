#pragma once
// The password gate: the register form when no app password is set, the
// login form otherwise. Either leads to the home screen on success.

#include "auth/AppPassword.h"
#include "pages/GridPage.h"
#include "widgets/FormField.h"

namespace pendrel::app {

class AuthPage : public GridPage {
    Q_OBJECT
public:
    explicit AuthPage(QWidget *parent = nullptr);

    bool showsRegisterForm() const { return _confirm != nullptr; }

    // The two actions of the gate.
    void loginUser();
    void registerUser();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLoginForm();
    void buildRegisterForm();

    AppPassword _appPassword;
    Form _form;
    FormField *_password = nullptr;
    FormField *_confirm = nullptr;
};

} // namespace pendrel::app
