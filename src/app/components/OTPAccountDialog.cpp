#include "components/OTPAccountDialog.h"

#include "common/Errors.h"
#include "themes/AppTheme.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"
#include "widgets/ModalDialogHost.h"
#include "widgets/SelectableText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {

// One label and value pair of the details.
void addDetail(QVBoxLayout *layout, QWidget *parent, const QString &label, const QString &value)
{
    auto *title = new QLabel(label, parent);
    title->setObjectName(QStringLiteral("detailLabel"));
    AppTheme::setTextRole(title, "titleMedium");
    auto *text = new SelectableText(value, parent);
    text->setObjectName(QStringLiteral("detailValue"));
    AppTheme::setTextRole(text, "bodyLarge");
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(8);
}

} // namespace

OTPAccountDialog::OTPAccountDialog(OTPCollectionPtr record, QWidget *parent)
    : QWidget(parent), _record(std::move(record))
{
    setObjectName(QStringLiteral("accountDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Edit Account"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    AppTheme::setTextRole(title, "titleLarge");
    auto *check = new QToolButton(this);
    check->setObjectName(QStringLiteral("saveButton"));
    check->setProperty("iconButton", true);
    check->setText(icon::check);
    check->setAccessibleName(QStringLiteral("Save"));
    check->setCursor(Qt::PointingHandCursor);
    connect(check, &QToolButton::clicked, this, &OTPAccountDialog::save);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(check);
    layout->addLayout(titleRow);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("dialogDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    _formLayout = new QVBoxLayout;
    _formLayout->setSpacing(12);
    _name = new FormField(
        QStringLiteral("accountName"),
        {.label = QStringLiteral("Account name"), .hint = QStringLiteral("Enter account name")},
        this);
    _name->setText(_record->accountName);
    _name->setValidator(limitedTo(textLimits::accountName, [](const QString &text) {
        return text.isEmpty() ? std::optional(QStringLiteral("Account name is required"))
                              : std::nullopt;
    }));
    _form.add(_name);
    _formLayout->addWidget(_name);
    // The name field takes the keyboard when the dialog opens.
    setFocusProxy(_name->lineEdit());

    _showDetails = new QPushButton(QStringLiteral("Show Details"), this);
    _showDetails->setObjectName(QStringLiteral("showDetailsButton"));
    _showDetails->setFlat(true);
    _showDetails->setCursor(Qt::PointingHandCursor);
    connect(_showDetails, &QPushButton::clicked, this, &OTPAccountDialog::showDetails);
    _formLayout->addWidget(_showDetails, 0, Qt::AlignLeft);
    layout->addLayout(_formLayout);
    layout->addStretch(1);
}

QWidget *OTPAccountDialog::buildDetails()
{
    const OTPCollection &record = *_record;
    auto *details = new QWidget(this);
    details->setObjectName(QStringLiteral("accountDetails"));
    auto *layout = new QVBoxLayout(details);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (isIssuerAdded(record.issuerName))
        addDetail(layout, details, QStringLiteral("Issuer"), record.issuerName);
    addDetail(layout, details, QStringLiteral("Secret key"), record.secretKey);
    if (record.otpType == QLatin1String("totp"))
        addDetail(layout, details, QStringLiteral("Period in seconds (30-60)"),
                  QString::number(record.periodSeconds));
    if (record.otpType == QLatin1String("hotp"))
        addDetail(layout, details, QStringLiteral("Current Counter"),
                  QString::number(record.currentCounter));
    addDetail(layout, details, QStringLiteral("Algorithm"), record.algorithm);
    addDetail(layout, details, QStringLiteral("Digits"), QString::number(record.otpLength));
    addDetail(layout, details, QStringLiteral("Method"), record.otpType.toUpper());

    auto *remove = new QPushButton(QStringLiteral("Remove"), details);
    remove->setObjectName(QStringLiteral("removeButton"));
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setProperty("role", QStringLiteral("danger"));
    connect(remove, &QPushButton::clicked, this, &OTPAccountDialog::remove);
    layout->addWidget(remove, 0, Qt::AlignHCenter);
    return details;
}

void OTPAccountDialog::showDetails()
{
    // The control goes once pressed; the details are made once.
    if (!_showDetails)
        return;
    _showDetails->hide();
    _showDetails->deleteLater();
    _showDetails = nullptr;
    _formLayout->addWidget(buildDetails());
}

void OTPAccountDialog::save()
{
    if (!_form.validate())
        return;
    const QString storedName = _record->accountName;
    _record->accountName = _name->text();
    try {
        _record->save();
    } catch (const PendrelError &error) {
        // Not stored: keep the stored name, leave the dialog open and say why.
        _record->accountName = storedName;
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }
    customSnackBar(this, _record->accountName + QStringLiteral(" has been updated."),
                   QStringLiteral("info"));
    close();
}

void OTPAccountDialog::remove()
{
    const QString storedName = _record->accountName;
    try {
        _record->remove();
    } catch (const PendrelError &error) {
        customSnackBar(this, error.message(), QStringLiteral("error"));
        return;
    }
    close();
    customSnackBar(this, storedName + QStringLiteral(" has been removed."), QStringLiteral("info"));
}

void OTPAccountDialog::close()
{
    if (ModalDialogHost *host = ModalDialogHost::of(this))
        host->close();
}

} // namespace pendrel::app
