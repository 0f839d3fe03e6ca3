/*
 * Lays out a title, a divider, an explanation, one password field and two buttons, and turns a
 * click or Enter into a checked submission. The action button and Enter both run submit(), which
 * lets the form judge the field before the text goes out in submitted(). CANCEL runs close(),
 * which looks the hosting dialog up from this widget, so no pointer to it is kept here.
 */
#include "components/PasswordPromptDialog.h"

#include "themes/AppTheme.h"
#include "utils/FormRules.h"
#include "widgets/ModalDialogHost.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pendrel::app {

PasswordPromptDialog::PasswordPromptDialog(const QString &title, const QString &text,
                                           const QString &actionLabel,
                                           const QString &actionObjectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("passwordPrompt"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    AppTheme::setTextRole(heading, "titleLarge");
    layout->addWidget(heading);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("dialogDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    auto *explanation = new QLabel(text, this);
    explanation->setObjectName(QStringLiteral("promptText"));
    explanation->setWordWrap(true);
    AppTheme::setTextRole(explanation, "bodyMedium");
    layout->addWidget(explanation);

    _password = new FormField(QStringLiteral("promptPassword"),
                              {.label = QStringLiteral("Current password"),
                               .hint = QStringLiteral("Enter current password"),
                               .password = true,
                               .showToggle = true},
                              this);
    _password->setValidator(requiredField(QStringLiteral("Password is required")));
    // submit() asks the form, not the field, so a field left out of it would go out unchecked.
    _form.add(_password);
    layout->addWidget(_password);
    // This is a plain QWidget, and Qt gives Enter to a default button only inside a QDialog, so
    // the key needs its own connection.
    connect(_password->lineEdit(), &QLineEdit::returnPressed, this, &PasswordPromptDialog::submit);
    // The field takes the keyboard when the dialog opens.
    setFocusProxy(_password->lineEdit());

    // Cancel first, so that Tab from the field reaches the lesser action
    // before the one that changes something.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, &PasswordPromptDialog::close);
    buttons->addWidget(cancel);
    _action = new QPushButton(actionLabel, this);
    _action->setObjectName(actionObjectName);
    _action->setProperty("raised", true);
    _action->setCursor(Qt::PointingHandCursor);
    connect(_action, &QPushButton::clicked, this, &PasswordPromptDialog::submit);
    buttons->addWidget(_action);
    // Adds to the layout's own spacing: 12 + 8 leaves 20 pixels between field and buttons.
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void PasswordPromptDialog::submit()
{
    if (!_form.validate())
        return;
    // Comes last: a receiver may close the dialog while handling the signal, so no member is used
    // afterwards.
    Q_EMIT submitted(_password->text());
}

// Hides QWidget::close(), which is not virtual, so a call through a QWidget pointer does not reach
// the host.
void PasswordPromptDialog::close()
{
    if (ModalDialogHost *host = ModalDialogHost::of(this))
        host->close();
}

} // namespace pendrel::app
