/*
 * Picks one of two forms at construction, from whether an app password is set, and fills the same
 * _password and _form members either way. A submission validates the form, then hands the text to
 * AppPassword, whose optional result is the message to show; an empty optional means success.
 * Success replaces the gate's route with "/home", while a refusal leaves the page open for another
 * try.
 */
#include "pages/AuthPage.h"

#include "platform/Services.h"
#include "stores/AppVault.h"
#include "themes/AppTheme.h"
#include "utils/FormRules.h"
#include "utils/SharedControls.h"
#include "widgets/Navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSvgWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pendrel::app {

AuthPage::AuthPage(QWidget *parent)
    : GridPage(QStringLiteral("authPage"), parent),
      _appPassword(Services::instance().preferences(),
                   Services::instance().settings().authPassphrase, &AppVault::instance())
{
    // Decided once per page. The login branch leaves _confirm null, which is what
    // showsRegisterForm reads.
    if (_appPassword.isSet())
        buildLoginForm();
    else
        buildRegisterForm();
}

void AuthPage::buildLoginForm()
{
    // One column, 400 wide, centred on the screen background.
    auto *column = new QWidget(body());
    column->setObjectName(QStringLiteral("loginColumn"));
    column->setFixedWidth(400);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(32);
    auto *logo = new QSvgWidget(QStringLiteral(":/assets/logos/auth-logo.svg"), column);
    logo->setFixedSize(180, 180);
    layout->addWidget(logo, 0, Qt::AlignHCenter);

    _password = new FormField(
        QStringLiteral("loginPassword"),
        {.label = {}, .hint = QStringLiteral("Enter password"), .password = true}, column);
    _password->setValidator(requiredField(QStringLiteral("Password is required")));
    QToolButton *arrow = _password->addTrailingButton(icon::arrowForward, QStringLiteral("Log in"));
    arrow->setObjectName(QStringLiteral("loginButton"));
    arrow->setFixedSize(32, 32);
    connect(arrow, &QToolButton::clicked, this, &AuthPage::loginUser);
    // Enter is taken from the line edit itself. Registering the arrow with submitOnEnter as well
    // could log in twice, since a line edit passes Return on to its parents after emitting
    // returnPressed.
    connect(_password->lineEdit(), &QLineEdit::returnPressed, this, &AuthPage::loginUser);
    layout->addWidget(_password);
    _form.add(_password);

    // Centre the column vertically and horizontally in the scrolling body.
    grid()->setContentsMargins(24, 0, 24, 0);
    auto *centre = new QWidget(body());
    auto *centreLayout = new QVBoxLayout(centre);
    // Equal stretches above and below share the spare height, which exists because the centre
    // widget is made nearly as tall as the page.
    centreLayout->addStretch(1);
    centreLayout->addWidget(column, 0, Qt::AlignHCenter);
    centreLayout->addStretch(1);
    grid()->addWidget(centre, {});
    // The width handed over is ignored: the callback reads the page's height when it runs. A page
    // 700 high gives the centre a minimum of 692, and a column taller than that still grows it and
    // scrolls.
    followPageWidth(this, centre, [this, centre](int) { centre->setMinimumHeight(height() - 8); });
}

// Introduction and form take 6 of the 12 grid columns each from the md width on, so they stand
// side by side; at xs each fills a row of its own.
void AuthPage::buildRegisterForm()
{
    addBackRow();
    grid()->addWidget(
        makeIntroduction(QStringLiteral("register"), QStringLiteral("Set a password"),
                         {QStringLiteral(" Begin by setting a password for your account.")}),
        {.xs = 12, .md = 6});

    const FormColumn form = makeFormColumn();
    QWidget *card = form.card;
    QVBoxLayout *cardLayout = form.fields;

    const NewPasswordFields fields = newPasswordFields(QStringLiteral("registerPassword"),
                                                       QStringLiteral("registerConfirm"), card);
    // Setting _confirm is what marks the page as the register form. Both fields also go into _form
    // below, so that a submission validates the pair.
    _password = fields.password;
    _confirm = fields.confirm;
    cardLayout->addWidget(_password);
    cardLayout->addWidget(_confirm);
    _form.add(_password);
    _form.add(_confirm);

    QPushButton *submit =
        addSubmitButton(form, QStringLiteral("SET PASSWORD"), QStringLiteral("setPasswordButton"));
    connect(submit, &QPushButton::clicked, this, &AuthPage::registerUser);
    grid()->addWidget(form.column, {.xs = 12, .md = 6});
}

void AuthPage::showEvent(QShowEvent *event)
{
    // The base focuses a field given to focusOnShow; this page gives none, so the focus set below
    // stands.
    GridPage::showEvent(event);
    // The first field takes the keyboard when the gate opens.
    if (!event->spontaneous())
        _password->lineEdit()->setFocus();
}

// Runs from the arrow and from Enter. AppPassword is not asked until the form validates.
void AuthPage::loginUser()
{
    if (!_form.validate()) {
        customSnackBar(this, QStringLiteral("Fields are required."), QStringLiteral("error"));
        return;
    }
    // Declared outside the block so that it outlives the wait cursor: the normal cursor is back
    // before a message appears or the route changes.
    std::optional<QString> refusal;
    {
        // In vault mode the key derivation holds the loop for a moment.
        const WaitCursor busy;
        refusal = _appPassword.logIn(_password->text());
    }
    if (refusal) {
        customSnackBar(this, *refusal, QStringLiteral("error"));
        return;
    }
    Navigator::of(this)->replace(QStringLiteral("/home"));
}

// Passes on just the first field. The confirmation counts through validate() alone, so a check
// that the two texts agree has to sit in its validator.
void AuthPage::registerUser()
{
    if (!_form.validate()) {
        customSnackBar(this, QStringLiteral("Fields are required."), QStringLiteral("error"));
        return;
    }
    // An error here is the text to show. The route stays as it is, so the home screen opens only
    // once set() reports none.
    if (const std::optional<QString> error = _appPassword.set(_password->text())) {
        customSnackBar(this, *error, QStringLiteral("error"));
        return;
    }
    Navigator::of(this)->replace(QStringLiteral("/home"));
}

} // namespace pendrel::app
