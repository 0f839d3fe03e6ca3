/*
 * Builds a text field with its label, message and help line, and keeps them in step with the
 * validator's verdict. Checks run through validate(), started by the user's typing, by a linked
 * field's change or by Form, and the result goes to showError(), which switches message, help line
 * and error styling together. The flag _checked keeps a linked field's change from raising a
 * message before this field's first check.
 */
#include "widgets/FormField.h"

#include "themes/AppTheme.h"
#include "widgets/HintLineEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pendrel::app {

FormField::FormField(const QString &objectName, Options options, QWidget *parent) : QWidget(parent)
{
    // The edit alone bears the bare name; with "pin" the parts around it become pinField,
    // pinLabel, pinError and so on.
    setObjectName(objectName + QStringLiteral("Field"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    if (!options.label.isEmpty()) {
        auto *label = new QLabel(options.label, this);
        label->setObjectName(objectName + QStringLiteral("Label"));
        AppTheme::setTextRole(label, "titleMedium");
        layout->addWidget(label);
    }

    _edit = new HintLineEdit(this);
    _edit->setObjectName(objectName);
    _edit->setPlaceholderText(options.hint);
    _edit->setAccessibleName(options.label.isEmpty() ? options.hint : options.label);
    if (options.password) {
        _edit->setEchoMode(QLineEdit::Password);
        // Input methods and clipboard managers must not learn the text.
        _edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText);
    }
    AppTheme::setHasError(_edit, false);
    layout->addWidget(_edit);

    if (options.password && options.showToggle) {
        _toggle = addTrailingButton(icon::visibilityOff, QStringLiteral("Show password"));
        _toggle->setObjectName(objectName + QStringLiteral("Toggle"));
        connect(_toggle, &QToolButton::clicked, this, &FormField::toggleVisibility);
    }

    _error = new QLabel(this);
    _error->setObjectName(objectName + QStringLiteral("Error"));
    _error->setProperty("fieldError", true);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);

    if (!options.help.isEmpty()) {
        _help = new QLabel(options.help, this);
        _help->setObjectName(objectName + QStringLiteral("Help"));
        _help->setProperty("fieldHelp", true);
        _help->setWordWrap(true);
        layout->addWidget(_help);
        // Read after the field's name, as its description.
        _edit->setAccessibleDescription(options.help);
    }

    // textEdited fires for the user's edits but not for setText() or clear(), so filling the field
    // from code raises no message.
    connect(_edit, &QLineEdit::textEdited, this, &FormField::validate);
}

// A widget holds one layout and this call gives the edit its own, so a field takes one trailing
// button; a password toggle uses up that place.
QToolButton *FormField::addTrailingButton(QChar glyph, const QString &accessibleName)
{
    auto *button = new QToolButton(_edit);
    button->setProperty("iconButton", true);
    button->setText(glyph);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The button sits inside the field's right end; the text stops before it.
    auto *inner = new QHBoxLayout(_edit);
    inner->setContentsMargins(0, 0, 6, 0);
    inner->addStretch(1);
    inner->addWidget(button);
    _edit->setTextMargins(0, 0, 36, 0);
    return button;
}

void FormField::checkAgainWhenChanged(const FormField *other)
{
    // textChanged also reports setText() and clear(), so changes made by code in the other field
    // count too.
    connect(other->lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (_checked)
            validate();
    });
}

bool FormField::validate()
{
    _checked = true;
    // Without a validator any text passes. An empty message still counts as an error, since only
    // nullopt means valid.
    const auto message = _validator ? _validator(_edit->text()) : std::nullopt;
    showError(message);
    return !message;
}

QString FormField::errorText() const
{
    // isHidden() reads the label's own flag; isVisible() would be false for a message on a screen
    // not yet shown.
    return _error->isHidden() ? QString() : _error->text();
}

void FormField::reset()
{
    _edit->clear();
    // toggleVisibility() flips the mode, so it must run only while the text is shown.
    if (_toggle && !isTextHidden())
        toggleVisibility();
    _checked = false;
    showError(std::nullopt);
}

void FormField::showError(const std::optional<QString> &message)
{
    _error->setText(message.value_or(QString()));
    _error->setVisible(message.has_value());
    // The message takes the help line's place.
    if (_help)
        _help->setVisible(!message.has_value());
    AppTheme::setHasError(_edit, message.has_value());
}

void FormField::toggleVisibility()
{
    const bool hidden = isTextHidden();
    _edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    // A crossed-out eye while hidden, an open eye while shown.
    _toggle->setText(hidden ? icon::visibility : icon::visibilityOff);
    _toggle->setAccessibleName(hidden ? QStringLiteral("Hide password")
                                      : QStringLiteral("Show password"));
}

bool Form::validate()
{
    bool valid = true;
    // The call stands left of &&, so it runs even after a failure: with results false, true the
    // second field is still checked and the outcome stays false. An empty form is valid.
    for (FormField *field : _fields)
        valid = field->validate() && valid;
    return valid;
}

} // namespace pendrel::app
