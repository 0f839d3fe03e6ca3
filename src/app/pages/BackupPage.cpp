/*
 * Turns one press of the button into a fixed run: validate the fields, serialise the accounts, ask
 * for a path, write the file, go home. A step that fails ends the run with the page still open and
 * the fields as typed. Failures are told in a snack bar on this page, except a cancelled dialog,
 * which ends the run silently. A warning about a file that was written is shown on the navigator
 * instead, because the page is being left by then.
 */
#include "pages/BackupPage.h"

#include "collections/BackupPayload.h"
#include "common/Errors.h"
#include "files/BackupFile.h"
#include "io/FileSystem.h"
#include "platform/Services.h"
#include "store/AccountBox.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"
#include "widgets/Navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pendrel::app {

// The account box is held by reference, so it must outlive the page. Its values are read at
// submission, not here.
BackupPage::BackupPage(AccountBox &accounts, QWidget *parent)
    : GridPage(QStringLiteral("backupPage"), parent), _accounts(accounts)
{
    setTopBar(customAppBar(this, QStringLiteral("Backup"), QStringLiteral("small_screen")));

    addBackRow();
    grid()->addWidget(makeIntroduction(QStringLiteral("backup"), QStringLiteral("Backup"),
                                       {QStringLiteral("Backup your data before it's too late!")}),
                      {.xs = 12, .md = 3});
    grid()->addWidget(buildForm(), {.xs = 12, .md = 3});
}

// Creates the three fields and leaves them in the members that createBackup reads. The returned
// column is not yet in the grid; the constructor places it.
QWidget *BackupPage::buildForm()
{
    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;
    QVBoxLayout *cardLayout = form.fields;

    _fileName = new FormField(
        QStringLiteral("fileName"),
        {.label = QStringLiteral("File name"), .hint = QStringLiteral("Enter file name")}, card);
    // Prefilled, so the required check passes untouched. Submission adds the extension, which
    // makes the dialog's first suggestion "pendrel_backup.txt".
    _fileName->setText(QStringLiteral("pendrel_backup"));
    _fileName->setValidator(requiredField(QStringLiteral("File name is required")));

    _password = new FormField(QStringLiteral("backupPassword"),
                              {.label = QStringLiteral("Enter your password"),
                               .hint = QStringLiteral("Enter password"),
                               .password = true,
                               .showToggle = true},
                              card);
    // The rule is BackupFile's own, so a change to it there reaches this field without an edit
    // here.
    _password->setValidator(&BackupFile::passwordProblem);

    _confirm = new FormField(QStringLiteral("backupConfirm"),
                             {.label = QStringLiteral("Confirm password"),
                              .hint = QStringLiteral("Enter confirm password"),
                              .password = true,
                              .showToggle = true},
                             card);
    _confirm->setValidator(confirmsPassword(_password,
                                            QStringLiteral("Confirm password is required"),
                                            QStringLiteral("Confirm password doesn't match.")));
    // The verdict on this field depends on the other one: without this, editing the password after
    // confirming it would leave an outdated verdict on show.
    _confirm->checkAgainWhenChanged(_password);

    // The order here is both the order on the card and the order in which the fields join _form.
    for (FormField *field : {_fileName, _password, _confirm}) {
        cardLayout->addWidget(field);
        _form.add(field);
    }

    QPushButton *submit =
        addSubmitButton(form, QStringLiteral("BACKUP"), QStringLiteral("backupButton"));
    connect(submit, &QPushButton::clicked, this, &BackupPage::createBackup);
    // No form is given, so Enter in any of the three text fields presses the button.
    submitOnEnter(submit);
    focusOnShow(_fileName->lineEdit());
    return form.column;
}

void BackupPage::createBackup()
{
    if (!_form.validate()) {
        customSnackBar(this, QStringLiteral("Backup fields are required."),
                       QStringLiteral("error"));
        return;
    }
    // Built before the dialog opens: the backup holds the accounts as they
    // were when "BACKUP" was pressed.
    const QString payload = writeBackupPayload(_accounts.values());

    // The typed name is a suggestion: "travel" is offered as "travel.txt", but the file goes to
    // whatever path the dialog returns.
    const std::optional<QString> path = Services::instance().fileDialogs().saveFile(
        QStringLiteral("Choose Backup Folder to store backup file:"),
        _fileName->text() + QStringLiteral(".txt"));
    if (!path)
        return;

    // The save dialog has already asked before an existing file is replaced.
    std::optional<QString> warning;
    // The write has three outcomes: a PendrelError, shown here with the page kept open; a warning
    // text about a file that was still written; or an empty optional. Other exception types are
    // not caught.
    try {
        warning = BackupFile::write(*systemFileSystem(), *path, _password->text(), payload);
    } catch (const PendrelError &error) {
        customSnackBar(this, BackupFile::failedMessage(error.message()), QStringLiteral("error"));
        return;
    }
    // Looked up before going home, while this page still belongs to the navigator. The warning
    // needs a parent that stays on screen after the page is left.
    Navigator *navigator = Navigator::of(this);
    goHomeWithMessage(this, BackupFile::createdMessage);
    if (warning)
        customSnackBar(navigator, BackupFile::notDurableMessage(*warning), QStringLiteral("error"));
}

} // namespace pendrel::app
