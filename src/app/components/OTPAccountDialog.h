#pragma once
// The content of an account's dialog: rename the account, look at its
// settings (read-only, selectable), show it to a phone as a QR code or copy
// its link, and remove it. It works on the very record
// the store holds; changes go straight to the store.

#include "collections/OTPCollection.h"
#include "widgets/FormField.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pendrel::app {

class OTPAccountDialog : public QWidget {
    Q_OBJECT
public:
    explicit OTPAccountDialog(OTPCollectionPtr record, QWidget *parent = nullptr);

    // The actions of the dialog. The QR code and the link are there once
    // the details are shown.
    void save();
    void showDetails();
    void showQrCode();
    void copyLink();
    void remove();

private:
    QWidget *buildDetails();
    QWidget *buildQrCode(QWidget *parent);
    void close();

    OTPCollectionPtr _record;
    Form _form;
    FormField *_name = nullptr;
    QVBoxLayout *_formLayout = nullptr;
    QPushButton *_showDetails = nullptr;
    QPushButton *_showQrCode = nullptr;
    // The QR code's place, made with the details so that Tab reaches its
    // button in layout order, and filled when asked.
    QWidget *_qrCode = nullptr;
    QLabel *_qrImage = nullptr;
    QPushButton *_copyLink = nullptr;
    // The account's otpauth:// link while the QR code is shown.
    QString _link;
};

} // namespace pendrel::app
