#pragma once
// A text field with its label above, its hint inside, and its validator's
// message (or, while there is none, an optional help line) below. The
// message appears once the user has changed the field and follows the typing
// from then on; Form::validate shows every field's message at once. Password
// fields hide their text behind bullets and may carry a show/hide toggle.

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace pendrel::app {

// Returns the message to show, or none when the text is valid.
using Validator = std::function<std::optional<QString>(const QString &text)>;

class FormField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label; // empty: no label row
        QString hint;
        bool password = false;
        bool showToggle = false; // a show/hide toggle at the field's end
        QString help{};          // empty: no help line
    };

    FormField(const QString &objectName, Options options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return _edit; }
    QString text() const { return _edit->text(); }
    void setText(const QString &text) { _edit->setText(text); }
    void setValidator(Validator validator) { _validator = std::move(validator); }

    // Runs the validator and shows its message; true when the text is valid.
    bool validate();
    // Checks this field again whenever `other` changes, once this field has
    // been checked, so that a message about the two (a confirmation that
    // must repeat a password) never goes stale. `other` must outlive it.
    void checkAgainWhenChanged(const FormField *other);
    QString errorText() const;
    // Empties the field, hides its text again and drops its message until
    // it is changed or validated again, as when it was new.
    void reset();
    bool isTextHidden() const { return _edit->echoMode() == QLineEdit::Password; }

    // Adds a button at the end of the field (e.g. the login arrow).
    QToolButton *addTrailingButton(QChar glyph, const QString &accessibleName);

private:
    void showError(const std::optional<QString> &message);
    void toggleVisibility();

    QLineEdit *_edit;
    QLabel *_error;
    QLabel *_help = nullptr;
    QToolButton *_toggle = nullptr;
    Validator _validator;
    // Whether the validator has run: from then on its message is on show.
    bool _checked = false;
};

// The fields of one form, validated together.
class Form {
public:
    void add(FormField *field) { _fields.push_back(field); }
    // Validates every field (so every message shows); true when all pass.
    bool validate();

private:
    std::vector<FormField *> _fields;
};

} // namespace pendrel::app
