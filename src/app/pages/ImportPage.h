#pragma once
// The import screen ("/import"): accounts from a chosen or dropped file, the
// clipboard (Paste, Ctrl+V) or the QR codes on the screens, listed before
// anything is stored. "IMPORT" adds the ticked ones in one store write, all
// or none, then opens a fresh home screen with the count.

#include "import/AccountImport.h"
#include "pages/GridPage.h"
#include "stores/ImportInputs.h"

#include <QSet>
#include <vector>

class QCheckBox;
class QLabel;
class QMimeData;
class QVBoxLayout;

namespace pendrel {
class AccountBox;
}

namespace pendrel::app {

class ImportPage : public GridPage {
    Q_OBJECT
public:
    explicit ImportPage(AccountBox &accounts, QWidget *parent = nullptr);

    // Each reads one more input into the list.
    void chooseFile();
    void paste();
    void scanScreens();
    void addMimeData(const QMimeData &mime);
    // Forgets everything read so far.
    void clearList();
    // The submission run by "IMPORT".
    void importChosen();

    // What the list shows, in its order.
    const std::vector<ImportCandidate> &candidates() const { return _candidates; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildForm();
    // Draws the list again from what the inputs found.
    void showFindings();
    void addSection(const QString &heading, const QString &objectName);
    void addAccountRow(int index);
    void addMessage(const QString &text, bool problem);

    AccountBox &_accounts;
    ImportInputs _inputs;
    std::vector<ImportCandidate> _candidates;
    // One per candidate; null for those already added.
    std::vector<QCheckBox *> _checks;
    // Accounts the user unticked, so that reading more inputs keeps them so.
    QSet<QString> _unticked;

    QWidget *_chooseButton = nullptr;
    QWidget *_scanButton = nullptr;
    QWidget *_submit = nullptr;
    QWidget *_clearButton = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
};

} // namespace pendrel::app
