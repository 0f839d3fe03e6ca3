#pragma once
// The restore screen ("/restore"): a backup file chosen with the open dialog
// and its password. Adds every account of the file whose secret key is not
// stored yet, all in one store write or none at all, then opens a fresh home
// screen with the counts.

#include "pages/GridPage.h"
#include "widgets/FormField.h"

#include <optional>

namespace pendrel {
class AccountBox;
}

namespace pendrel::app {

class RestorePage : public GridPage {
    Q_OBJECT
public:
    explicit RestorePage(AccountBox &accounts, QWidget *parent = nullptr);

    // Opens the open dialog; a chosen file replaces the earlier choice, a
    // cancelled dialog keeps it.
    void chooseFile();
    // The submission run by "RESTORE".
    void restoreBackup();

    std::optional<QString> chosenPath() const { return _chosenPath; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AccountBox &_accounts;
    QWidget *buildForm();

    Form _form;
    FormField *_file = nullptr;
    FormField *_password = nullptr;
    std::optional<QString> _chosenPath;
};

} // namespace pendrel::app
