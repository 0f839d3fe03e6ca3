#include "components/OTPCollectionComponent.h"

#include "components/OTPAccountDialog.h"
#include "platform/Services.h"
#include "themes/AppTheme.h"
#include "utils/SharedControls.h"
#include "widgets/CountdownRing.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ModalDialogHost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {

constexpr int iconButtonSize = 36;

// The account name alone: first character upper-cased, the rest lower-cased.
QString capitalised(const QString &name)
{
    return name.left(1).toUpper() + name.mid(1).toLower();
}

// The accessible name, which also says for which account, is set on every
// redraw; the tooltip names the action alone, as the card shows the account.
QToolButton *iconButton(QWidget *parent, const QString &name, QChar glyph, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setProperty("iconButton", true);
    button->setText(glyph);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(iconButtonSize, iconButtonSize);
    return button;
}

// A code read out in two groups ("123 456") is easier to follow.
QString spokenCode(const QString &code)
{
    const qsizetype half = code.size() / 2;
    return code.left(half) + QLatin1Char(' ') + code.mid(half);
}

// Assistive tools announce a change of name; a redraw that changes nothing
// stays silent.
void setNameIfChanged(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

} // namespace

OTPCollectionComponent::OTPCollectionComponent(OTPCollectionPtr record, QWidget *parent)
    : CardFrame(parent), _state(std::move(record))
{
    setObjectName(QStringLiteral("otpCard"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    // Inside the 2-wide border the sheet keeps for the focus ring.
    layout->setContentsMargins(18, 12, 12, 14);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addStretch(1);
    layout->addWidget(buildCodeRow());

    connect(&_state, &CodeCardState::changed, this, &OTPCollectionComponent::refresh);
    connect(&_state, &CodeCardState::failed, this, [this](const QString &message) {
        customSnackBar(this, message, QStringLiteral("error"));
    });
    refresh();
}

OTPCollectionComponent::~OTPCollectionComponent() = default;

QWidget *OTPCollectionComponent::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _title = new ElidedLabel(header);
    _title->setObjectName(QStringLiteral("cardTitle"));
    _subtitle = new ElidedLabel(header);
    _subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    // Keeps a card with the name alone as tall as one with two lines.
    _nameOnlySpacer = new QWidget(header);
    _nameOnlySpacer->setObjectName(QStringLiteral("nameOnlySpacer"));
    _nameOnlySpacer->setFixedHeight(50);
    names->addWidget(_title);
    names->addWidget(_subtitle);
    names->addWidget(_nameOnlySpacer);
    row->addLayout(names, 1);

    _edit = iconButton(header, QStringLiteral("editButton"), icon::edit,
                       QStringLiteral("Edit account"));
    connect(_edit, &QToolButton::clicked, this, &OTPCollectionComponent::openAccountDialog);
    row->addWidget(_edit, 0, Qt::AlignTop);
    return header;
}

QWidget *OTPCollectionComponent::buildCodeRow()
{
    auto *codeRow = new QWidget(this);
    auto *row = new QHBoxLayout(codeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    _code = new QLabel(codeRow);
    _code->setObjectName(QStringLiteral("codeBox"));
    _code->setTextFormat(Qt::PlainText);
    _code->setAlignment(Qt::AlignCenter);
    _code->setMinimumHeight(52);
    _code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(_code, 1);

    _copy =
        iconButton(codeRow, QStringLiteral("copyButton"), icon::copy, QStringLiteral("Copy code"));
    connect(_copy, &QToolButton::clicked, this, &OTPCollectionComponent::copyCode);
    row->addWidget(_copy);

    _refresh = iconButton(codeRow, QStringLiteral("refreshButton"), icon::refresh,
                          QStringLiteral("New code"));
    connect(_refresh, &QToolButton::clicked, &_state, &CodeCardState::generateOTP);
    row->addWidget(_refresh);

    _ring = new CountdownRing(codeRow);
    _ring->setObjectName(QStringLiteral("countdownRing"));
    row->addWidget(_ring);
    return codeRow;
}

void OTPCollectionComponent::copyCode()
{
    if (!_state.canCopy())
        return;
    Services::instance().clipboardGuard().copySecret(_state.record()->otpValue);
    customSnackBar(this, QStringLiteral("Copy to Clipboard"), QStringLiteral("info"));
}

void OTPCollectionComponent::openAccountDialog()
{
    Q_EMIT accountDialogOpened(ModalDialogHost::open(this, new OTPAccountDialog(_state.record()),
                                                     dynamicWidthValue(this)));
}

void OTPCollectionComponent::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only on the card itself: its buttons pass on keys they do not use.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        window()->focusWidget() != this) {
        QFrame::keyPressEvent(event);
        return;
    }
    // The same paths as the copy and refresh buttons.
    if (_state.canCopy())
        copyCode();
    else if (_state.showsRefresh() && _state.canRefresh())
        _state.generateOTP();
}

void OTPCollectionComponent::refresh()
{
    const OTPCollection &record = *_state.record();
    const bool withIssuer = isIssuerAdded(record.issuerName);
    // The labels keep a prefix of their text only, so only that much is
    // capitalised: a stored name may be millions of characters long.
    _title->setText(withIssuer
                        ? record.issuerName
                        : capitalised(record.accountName.left(ElidedLabel::shownPrefix + 1)));
    _subtitle->setText(withIssuer ? record.accountName : QString());
    _subtitle->setVisible(withIssuer);
    _nameOnlySpacer->setVisible(!withIssuer);

    _code->setText(_state.shownCode());
    _copy->setEnabled(_state.canCopy());

    _refresh->setVisible(_state.showsRefresh());
    _refresh->setEnabled(_state.canRefresh());
    _refresh->setAccessibleDescription(QString::number(record.currentCounter));

    const bool counting = _state.showsCountdown();
    _ring->setVisible(counting);
    if (counting) {
        _ring->setText(_state.countdownText());
        _ring->setProgress(_state.countdownProgress());
    }
    nameForAssistiveTools(withIssuer);
}

void OTPCollectionComponent::nameForAssistiveTools(bool withIssuer)
{
    // The names as the labels hold them: capitalised as shown, and a very
    // long name cut where the label cuts it.
    QStringList names{_title->text()};
    if (withIssuer && !_subtitle->text().isEmpty())
        names << _subtitle->text();
    const QString account =
        names.size() > 1 ? QStringLiteral("%1 (%2)").arg(names.at(0), names.at(1)) : names.at(0);
    setNameIfChanged(_copy, QStringLiteral("Copy code for %1").arg(account));
    setNameIfChanged(_refresh, QStringLiteral("New code for %1").arg(account));
    setNameIfChanged(_edit, QStringLiteral("Edit %1").arg(account));

    if (!_state.canCopy()) {
        names << QStringLiteral("code hidden");
    } else {
        names << QStringLiteral("code ") + spokenCode(_state.shownCode());
        if (_state.showsCountdown()) {
            const qint64 seconds = _state.countdownSeconds();
            names << (seconds == 1 ? QStringLiteral("1 second left")
                                   : QStringLiteral("%1 seconds left").arg(seconds));
        }
    }
    setNameIfChanged(this, names.join(QStringLiteral(", ")));
}

} // namespace pendrel::app
