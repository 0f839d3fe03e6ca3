#include "widgets/VirtualCardGrid.h"

#include "widgets/CardGridModel.h"
#include "widgets/TabStops.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <unordered_set>

namespace pendrel::app {

VirtualCardGrid::VirtualCardGrid(const CardGridModel &model, CardFactory factory,
                                 CardRefresher refresher, QWidget *parent)
    : QAbstractScrollArea(parent), _factory(std::move(factory)), _refresher(std::move(refresher)),
      _model(model)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The screen's background shows between the cards.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // The cards take the keyboard; the area itself is no tab stop.
    setFocusPolicy(Qt::NoFocus);

    connect(&model, &CardGridModel::reset, this, [this] {
        showModelIds();
        for (QWidget *card : liveCards())
            _refresher(card);
    });
    connect(&model, &CardGridModel::idsChanged, this, &VirtualCardGrid::showModelIds);
    connect(&model, &CardGridModel::itemChanged, this, &VirtualCardGrid::refreshCard);
    connect(&model, &CardGridModel::itemReplaced, this, &VirtualCardGrid::remakeCard);
    showModelIds();
}

VirtualCardGrid::~VirtualCardGrid()
{
    // Cards go before the grid's members they might still reach.
    for (auto &[id, card] : _cards)
        delete card;
    _cards.clear();
}

void VirtualCardGrid::showModelIds()
{
    _ids = _model.ids();
    relayout();
}

void VirtualCardGrid::refreshCard(qint64 id)
{
    if (QWidget *card = cardFor(id))
        _refresher(card);
}

void VirtualCardGrid::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == _columns)
        return;
    _columns = columns;
    relayout();
}

void VirtualCardGrid::setCardHeight(int height)
{
    _cardHeight = std::max(1, height);
    relayout();
}

void VirtualCardGrid::setSpacing(int spacing)
{
    _spacing = std::max(0, spacing);
    relayout();
}

void VirtualCardGrid::setPadding(QMargins padding)
{
    _padding = padding;
    relayout();
}

QWidget *VirtualCardGrid::cardFor(qint64 id) const
{
    const auto it = _cards.find(id);
    return it == _cards.end() ? nullptr : it->second;
}

void VirtualCardGrid::remakeCard(qint64 id)
{
    const auto it = _cards.find(id);
    if (it == _cards.end())
        return;
    delete it->second;
    _cards.erase(it);
    relayout();
}

std::vector<QWidget *> VirtualCardGrid::liveCards() const
{
    std::vector<QWidget *> cards;
    for (int i = _first; i < _last; ++i) {
        if (QWidget *card = cardFor(_ids[std::size_t(i)]))
            cards.push_back(card);
    }
    return cards;
}

int VirtualCardGrid::indexHolding(const QWidget *widget) const
{
    for (int i = _first; widget && i < _last; ++i) {
        const QWidget *card = cardFor(_ids[std::size_t(i)]);
        if (card && (card == widget || card->isAncestorOf(widget)))
            return i;
    }
    return -1;
}

int VirtualCardGrid::focusedIndex() const
{
    return indexHolding(window()->focusWidget());
}

void VirtualCardGrid::scrollToIndex(int index)
{
    const int top = _padding.top() + (index / _columns) * (_cardHeight + _spacing);
    QScrollBar *bar = verticalScrollBar();
    int value = bar->value();
    const int wantedBottom = top + _cardHeight + _padding.bottom();
    if (wantedBottom > value + viewport()->height())
        value = wantedBottom - viewport()->height();
    // In a view too low for the card and its padding, its top wins.
    value = std::min(value, top - _padding.top());
    bar->setValue(value);
}

bool VirtualCardGrid::focusCardAt(int index, Qt::FocusReason reason, bool lastStop)
{
    if (index < 0 || index >= static_cast<int>(_ids.size()))
        return false;
    scrollToIndex(index);
    QWidget *card = cardFor(_ids[std::size_t(index)]);
    if (!card)
        return false;
    const std::vector<QWidget *> stops = tabStopsIn(card);
    QWidget *target = lastStop && !stops.empty() ? stops.back() : card;
    target->setFocus(reason);
    return true;
}

void VirtualCardGrid::keyPressEvent(QKeyEvent *event)
{
    QWidget *focus = window()->focusWidget();
    const int at = indexHolding(focus);
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = at - 1;
        break;
    case Qt::Key_Right:
        target = at + 1;
        break;
    case Qt::Key_Up:
        target = at - _columns;
        break;
    case Qt::Key_Down:
        target = at + _columns;
        // Down from above a short last row lands on its last card.
        if (target >= static_cast<int>(_ids.size()) && at / _columns < rowCount() - 1)
            target = static_cast<int>(_ids.size()) - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The arrows belong to a card with the focus itself; the card's own
    // controls have their own use for them.
    if (!plain || at < 0 || focus != cardFor(_ids[std::size_t(at)])) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Past the grid's edge the key goes on to the page.
    if (!focusCardAt(target, Qt::OtherFocusReason))
        event->ignore();
}

bool VirtualCardGrid::focusNextPrevChild(bool next)
{
    QWidget *focus = window()->focusWidget();
    const int at = indexHolding(focus);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // The grid itself holds the focus of a card scrolled away: Tab goes on
    // from the first card in view.
    if (focus == this && next) {
        for (QWidget *card : liveCards()) {
            if (card->geometry().bottom() >= 0) {
                card->setFocus(reason);
                return true;
            }
        }
    }
    if (at < 0)
        return QAbstractScrollArea::focusNextPrevChild(next);
    const std::vector<QWidget *> stops = tabStopsIn(cardFor(_ids[std::size_t(at)]));
    const auto found = std::find(stops.begin(), stops.end(), focus);
    // A control that has just left the tab order (a refresh button that
    // hides once pressed) hands the focus to its card.
    if (found == stops.end()) {
        cardFor(_ids[std::size_t(at)])->setFocus(reason);
        return true;
    }
    const auto step = (found - stops.begin()) + (next ? 1 : -1);
    if (step >= 0 && step < static_cast<qsizetype>(stops.size())) {
        stops[std::size_t(step)]->setFocus(reason);
        return true;
    }
    // Forward, a card comes before its controls; backward, after them.
    if (focusCardAt(at + (next ? 1 : -1), reason, !next))
        return true;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void VirtualCardGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VirtualCardGrid::scrollContentsBy(int, int)
{
    relayout();
}

int VirtualCardGrid::rowCount() const
{
    const auto count = static_cast<qint64>(_ids.size());
    return static_cast<int>((count + _columns - 1) / _columns);
}

int VirtualCardGrid::contentHeight() const
{
    const int rows = rowCount();
    const int cards = rows == 0 ? 0 : rows * _cardHeight + (rows - 1) * _spacing;
    return _padding.top() + cards + _padding.bottom();
}

void VirtualCardGrid::relayout()
{
    // Changing the scroll range may scroll, which calls back here.
    if (_relayingOut)
        return;
    _relayingOut = true;
    const int viewHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, contentHeight() - viewHeight));
    bar->setPageStep(viewHeight);
    const int top = bar->value();

    // The rows that touch the view, plus one row above and below so that
    // cards are ready before they scroll in.
    const int rows = rowCount();
    const int pitch = _cardHeight + _spacing;
    _first = _last = 0;
    if (rows > 0) {
        const int firstRow = std::clamp((top - _padding.top()) / pitch - 1, 0, rows - 1);
        const int lastRow =
            std::clamp((top + viewHeight - _padding.top()) / pitch + 1, 0, rows - 1);
        _first = firstRow * _columns;
        _last = std::min(static_cast<int>(_ids.size()), (lastRow + 1) * _columns);
    }

    // Release the cards that left the range. The grid keeps the focus of
    // a card it releases, so that the page's keys go on working.
    std::unordered_set<qint64> wanted(_ids.begin() + _first, _ids.begin() + _last);
    const QWidget *focus = window()->focusWidget();
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (wanted.count(it->first) == 0) {
            if (focus && (it->second == focus || it->second->isAncestorOf(focus)))
                setFocus(Qt::OtherFocusReason);
            delete it->second;
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }

    // Make the missing ones in display order and put every card in place.
    const int usable =
        viewport()->width() - _padding.left() - _padding.right() - (_columns - 1) * _spacing;
    const int cardWidth = std::max(0, usable / _columns);
    for (int i = _first; i < _last; ++i) {
        const qint64 id = _ids[std::size_t(i)];
        QWidget *&card = _cards[id];
        if (!card) {
            card = _factory(id, viewport());
            if (!card) {
                _cards.erase(id);
                continue;
            }
        }
        const int row = i / _columns;
        const int column = i % _columns;
        card->setGeometry(_padding.left() + column * (cardWidth + _spacing),
                          _padding.top() + row * pitch - top, cardWidth, _cardHeight);
        card->show();
    }
    _relayingOut = false;
}

} // namespace pendrel::app
