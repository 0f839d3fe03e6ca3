/*
 * Builds a page as a margin-free column around a stretching, frameless scroll area, whose body
 * widget carries the grid that callers fill through grid().
 */
#include "widgets/GridPage.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pendrel::app {

GridPage::GridPage(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("page", true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("pageScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("pageBody"));
    _grid = new ResponsiveGridLayout(_body);
    _grid->setContentsMargins(24, 24, 24, 24);
    // The scroll area takes ownership of the body, which is why it was made without a parent; its
    // layout has to be in place before this call.
    _scroll->setWidget(_body);
    _layout->addWidget(_scroll, 1);
}

void GridPage::setTopBar(QWidget *bar)
{
    // Index 0 is above the scroll area, and a second bar would go above the first, not replace it.
    _layout->insertWidget(0, bar);
}

QWidget *GridPage::makeCard(QWidget *parent, QVBoxLayout **layout)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(16);
    *layout = cardLayout;
    return card;
}

} // namespace pendrel::app
