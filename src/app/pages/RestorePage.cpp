/*
 * Turns a chosen backup file and its password into one restoreAccounts call. The full path lives
 * in _chosenPath while the file field shows just the file name, so restoreBackup takes the path
 * from the member and the password from its field. The button in the file field, a click on the
 * field and its opening keys all lead to chooseFile. Errors reported by the restore end in a snack
 * bar and leave the page open, while success goes to the home screen with the counts.
 */
#include "pages/RestorePage.h"

#include "files/Restore.h"
#include "io/FileSystem.h"
#include "platform/Services.h"
#include "store/AccountBox.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {

// Material Icons "upload_file".
const QChar uploadFileIcon(0xe9fc);

} // namespace

RestorePage::RestorePage(AccountBox &accounts, QWidget *parent)
    : GridPage(QStringLiteral("restorePage"), parent), _accounts(accounts)
{
    setTopBar(customAppBar(this, QStringLiteral("Restore"), QStringLiteral("small_screen")));

    addBackRow();
    grid()->addWidget(
        makeIntroduction(QStringLiteral("restore"), QStringLiteral("Restore"),
                         {QStringLiteral(" Restore your data from a previously created backup.")}),
        {.xs = 12, .md = 6});
    grid()->addWidget(buildForm(), {.xs = 12, .md = 6});
}

QWidget *RestorePage::buildForm()
{
    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;
    QVBoxLayout *cardLayout = form.fields;

    _file = new FormField(
        QStringLiteral("backupFile"),
        {.label = QStringLiteral("Select your file"), .hint = QStringLiteral("Choose file")}, card);
    _file->lineEdit()->setReadOnly(true);
    _file->lineEdit()->setCursor(Qt::PointingHandCursor);
    // The filter sits on the inner line edit because eventFilter compares `watched` with that
    // widget. Without it, clicks and keys on the read-only field would open nothing.
    _file->lineEdit()->installEventFilter(this);
    _file->setValidator(requiredField(QStringLiteral("Backup file is required")));
    QToolButton *upload = _file->addTrailingButton(uploadFileIcon, QStringLiteral("Choose file"));
    upload->setObjectName(QStringLiteral("chooseFileButton"));
    connect(upload, &QToolButton::clicked, this, &RestorePage::chooseFile);

    _password = new FormField(QStringLiteral("restorePassword"),
                              {.label = QStringLiteral("Enter decryption password"),
                               .hint = QStringLiteral("Enter password"),
                               .password = true,
                               .showToggle = true},
                              card);
    _password->setValidator(requiredField(QStringLiteral("Password is required")));

    for (FormField *field : {_file, _password}) {
        cardLayout->addWidget(field);
        _form.add(field);
    }

    QPushButton *submit =
        addSubmitButton(form, QStringLiteral("RESTORE"), QStringLiteral("restoreButton"));
    connect(submit, &QPushButton::clicked, this, &RestorePage::restoreBackup);
    submitOnEnter(submit);
    focusOnShow(_file->lineEdit());
    return form.column;
}

bool RestorePage::eventFilter(QObject *watched, QEvent *event)
{
    // The file field cannot be typed into: a click, or Return or Space
    // while it has the focus, opens the dialog instead.
    if (watched == _file->lineEdit()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            chooseFile();
            // Returning true ends the event here, so the line edit itself does not handle the
            // release as well.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                chooseFile();
                return true;
            }
        }
    }
    // Other keys, such as Tab, and events of other widgets go on to the base class, so the focus
    // can still move out of the file field.
    return GridPage::eventFilter(watched, event);
}

void RestorePage::chooseFile()
{
    const std::optional<QString> path =
        Services::instance().fileDialogs().openFile(QStringLiteral("File Picker"));
    if (!path)
        return;
    _chosenPath = *path;
    _file->setText(QFileInfo(*path).fileName());
    // Runs the required rule again on the new text, so that a message from an earlier submission
    // does not outlast the choice.
    _file->validate();
}

void RestorePage::restoreBackup()
{
    // The path is tested apart from the form because the field holds only a name for display. The
    // restore below dereferences _chosenPath and relies on this test.
    if (!_form.validate() || !_chosenPath || _chosenPath->isEmpty()) {
        customSnackBar(this, QStringLiteral("Restore fields are required."),
                       QStringLiteral("error"));
        return;
    }

    RestoreCounts counts;
    try {
        // `counts` is filled only when the call returns normally; a RestoreError leaves through
        // the catch before the page is left.
        counts = restoreAccounts(*systemFileSystem(), *_chosenPath, _password->text(), _accounts);
    } catch (const RestoreError &error) {
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }
    goHomeWithMessage(this, counts.message());
}

} // namespace pendrel::app
