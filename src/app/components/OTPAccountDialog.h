#pragma once
// The content of an account's dialog: rename the account, look at its
// settings (read-only, selectable) and remove it. It works on the very record
// the store holds; changes go straight to the store.

#include "collections/OTPCollection.h"
#include "widgets/FormField.h"

#include <QWidget>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pendrel::app {

class OTPAccountDialog : public QWidget {
    Q_OBJECT
public:
    explicit OTPAccountDialog(OTPCollectionPtr record, QWidget *parent = nullptr);

    // The three actions of the dialog.
    void save();
    void showDetails();
    void remove();

private:
    QWidget *buildDetails();
    void close();

    OTPCollectionPtr _record;
    Form _form;
    FormField *_name = nullptr;
    QVBoxLayout *_formLayout = nullptr;
    QPushButton *_showDetails = nullptr;
};

} // namespace pendrel::app
