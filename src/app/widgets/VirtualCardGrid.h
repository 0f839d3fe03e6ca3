#pragma once
// A vertically scrolling grid of equally tall cards that only holds widgets
// for the cards in view: a card is made by the factory when its row scrolls
// into view (or into one row's distance of it) and destroyed when it leaves,
// so the number of card widgets follows the height of the view, not the
// length of the list. Cards are identified by an id, so a card whose id stays
// in view keeps its widget (and that widget's state) when the list changes.
// The ids come from a CardGridModel, which the grid follows.
//
// The keyboard moves among the cards, not the scroll area: the arrows step
// from a focused card to its neighbours (Up and Down by one row), and Tab
// walks each card and then its controls. A card out of view is scrolled into
// view first, which makes its widget, and then takes the focus.

#include <QAbstractScrollArea>
#include <functional>
#include <unordered_map>
#include <vector>

namespace pendrel::app {

class CardGridModel;

class VirtualCardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    using CardFactory = std::function<QWidget *(qint64 id, QWidget *parent)>;
    // Redraws a live card from the item behind its id.
    using CardRefresher = std::function<void(QWidget *card)>;

    // Shows the model's ids and follows its changes; the model outlives the
    // grid's use of it (the grid only reads it when it announces a change).
    VirtualCardGrid(const CardGridModel &model, CardFactory factory, CardRefresher refresher,
                    QWidget *parent = nullptr);
    ~VirtualCardGrid() override;
    // The ids shown, in display order (row by row).
    const std::vector<qint64> &ids() const { return _ids; }

    void setColumns(int columns);
    int columns() const { return _columns; }
    void setCardHeight(int height);
    void setSpacing(int spacing);
    // Space around the cards inside the scrolling area.
    void setPadding(QMargins padding);

    // The live card of the id, or nullptr when it is not in view.
    QWidget *cardFor(qint64 id) const;
    int liveCardCount() const { return static_cast<int>(_cards.size()); }
    // The live cards in display order.
    std::vector<QWidget *> liveCards() const;

    // Scrolls the card at the index into view and focuses it, or its last
    // tab stop; false when there is no such card.
    bool focusCardAt(int index, Qt::FocusReason reason, bool lastStop = false);
    // The index of the card that is or holds the keyboard focus, or -1.
    int focusedIndex() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab within the cards; at either end it leaves the grid to the page.
    bool focusNextPrevChild(bool next) override;

private:
    // The index of the live card that is or holds the widget, or -1.
    int indexHolding(const QWidget *widget) const;
    // Scrolls just far enough that the card at the index is in view, with
    // the padding around it (which keeps it clear of what floats over the
    // grid's edges).
    void scrollToIndex(int index);
    void showModelIds();
    void refreshCard(qint64 id);
    // Destroys the card of the id; a new one is made if it is in view.
    void remakeCard(qint64 id);
    void relayout();
    int rowCount() const;
    int contentHeight() const;

    CardFactory _factory;
    CardRefresher _refresher;
    const CardGridModel &_model;
    std::vector<qint64> _ids;
    std::unordered_map<qint64, QWidget *> _cards;
    int _columns = 1;
    int _cardHeight = 185;
    int _spacing = 20;
    QMargins _padding;
    int _first = 0;
    int _last = 0;
    bool _relayingOut = false;
};

} // namespace pendrel::app
