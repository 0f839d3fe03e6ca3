#pragma once
// The backup screen ("/backup"): a file name and a password typed twice.
// Writes every stored account into one password-protected backup file at the
// place the save dialog returns, then opens a fresh home screen.

#include "pages/GridPage.h"
#include "widgets/FormField.h"

namespace pendrel {
class AccountBox;
}

namespace pendrel::app {

class BackupPage : public GridPage {
    Q_OBJECT
public:
    explicit BackupPage(AccountBox &accounts, QWidget *parent = nullptr);

    // The submission run by "BACKUP".
    void createBackup();

private:
    AccountBox &_accounts;
    QWidget *buildForm();

    Form _form;
    FormField *_fileName = nullptr;
    FormField *_password = nullptr;
    FormField *_confirm = nullptr;
};

} // namespace pendrel::app
