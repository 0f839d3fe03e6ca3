#include "widgets/ModalDialogHost.h"

#include "widgets/ResizeFollower.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pendrel::app {

namespace {
// The least room left between the panel and the window's top and bottom.
constexpr int verticalInset = 24;
// How far the panel rises while it fades in.
constexpr int riseDistance = 24;
} // namespace

ModalDialogHost *ModalDialogHost::open(QWidget *anchor, QWidget *content, int contentWidth)
{
    auto *host = new ModalDialogHost(anchor->window(), content, contentWidth);
    host->show();
    host->raise();
    host->_transition->start();
    // The content's focus proxy, or else its first control, takes the keyboard.
    if (content->focusProxy()) {
        content->setFocus(Qt::PopupFocusReason);
    } else {
        host->setFocus(Qt::PopupFocusReason);
        host->focusNextPrevChild(true);
    }
    return host;
}

ModalDialogHost *ModalDialogHost::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<ModalDialogHost *>(w))
            return host;
    }
    return nullptr;
}

ModalDialogHost::ModalDialogHost(QWidget *window, QWidget *content, int contentWidth)
    : QWidget(window), _content(content), _contentWidth(contentWidth)
{
    setObjectName(QStringLiteral("modalDialog"));
    setFocusPolicy(Qt::StrongFocus);

    _panel = new QFrame(this);
    _panel->setObjectName(QStringLiteral("dialogPanel"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(_panel);
    _scroll->setObjectName(QStringLiteral("dialogScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(content);
    // The panel's white shows through the content (setWidget fills it with
    // the window colour otherwise).
    content->setAutoFillBackground(false);
    layout->addWidget(_scroll);

    _transition = new QVariantAnimation(this);
    _transition->setDuration(transitionMilliseconds);
    _transition->setStartValue(0.0);
    _transition->setEndValue(1.0);
    _transition->setEasingCurve(QEasingCurve::OutCubic);
    auto *fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    connect(_transition, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFrame(value.toDouble()); });
    connect(_transition, &QVariantAnimation::finished, this, [this] {
        // Text draws sharper without the effect once the fade is over.
        setGraphicsEffect(nullptr);
    });

    content->installEventFilter(this);
    setFrame(0.0);
    ResizeFollower::follow(window, this, [this](QSize) { place(); });
}

void ModalDialogHost::setFrame(double progress)
{
    _progress = progress;
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(progress);
    place();
}

void ModalDialogHost::place()
{
    QWidget *window = parentWidget();
    setGeometry(window->rect());
    const int panelWidth = std::min(_contentWidth, width());
    const int wanted = _content->hasHeightForWidth() ? _content->heightForWidth(panelWidth)
                                                     : _content->sizeHint().height();
    const int room = height() - 2 * verticalInset;
    const int panelHeight = std::max(0, std::min(wanted, room));
    // Content that fits gets no scroll bar: one left from an earlier layout
    // would narrow the content, so that wrapped text grows past the panel.
    _scroll->setVerticalScrollBarPolicy(wanted <= room ? Qt::ScrollBarAlwaysOff
                                                       : Qt::ScrollBarAsNeeded);
    const int rise = static_cast<int>((1.0 - _progress) * riseDistance);
    _panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2 + rise, panelWidth,
                        panelHeight);
    update();
}

bool ModalDialogHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

void ModalDialogHost::mousePressEvent(QMouseEvent *event)
{
    // Presses on the panel's own children never get here; one on the
    // backdrop closes the dialog.
    if (!_panel->geometry().contains(event->position().toPoint()))
        close();
    event->accept();
}

void ModalDialogHost::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches here from any control of the dialog that has no use for it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalDialogHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
    // A soft shadow under the panel stands for its elevation.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF panel = _panel->geometry();
    for (int i = elevation; i > 0; --i) {
        QPainterPath path;
        const QRectF ring = panel.adjusted(-i, -i + elevation / 2.0, i, i + elevation / 2.0);
        path.addRoundedRect(ring, cornerRadius + i, cornerRadius + i);
        painter.fillPath(path, QColor(0, 0, 0, 6));
    }
}

bool ModalDialogHost::focusNextPrevChild(bool next)
{
    // Tab and Backtab go round the dialog's own controls only.
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(window()->focusWidget());
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : chain.size() - 1;
    else
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalDialogHost::close()
{
    if (_closing)
        return;
    _closing = true;
    _transition->stop();
    hide();
    Q_EMIT closed();
    deleteLater();
}

} // namespace pendrel::app
