/*
 * Flows cells into rows of 12 columns. The height query and the real placement both go through
 * arrange(), which differs between them only in whether it sets item geometry, so the reported
 * height matches what gets placed. Spans are worked out again from the width on each pass, and no
 * row state is kept between passes. The layout owns its items until takeAt() hands one to the
 * caller.
 */
#include "widgets/ResponsiveGridLayout.h"

#include <QWidget>
#include <algorithm>

namespace pendrel::app {

int ColumnSpans::at(int width) const
{
    // The widest step reached with a non-zero span wins: with xs 12, sm 6 and lg 3, a width of 800
    // gives 6 and a width of 1000 gives 3.
    int span = xs;
    if (width >= 576 && sm > 0)
        span = sm;
    if (width >= 768 && md > 0)
        span = md;
    if (width >= 992 && lg > 0)
        span = lg;
    if (width >= 1200 && xl > 0)
        span = xl;
    return std::clamp(span, 1, 12);
}

ResponsiveGridLayout::ResponsiveGridLayout(QWidget *parent, int gap) : QLayout(parent), _gap(gap) {}

ResponsiveGridLayout::~ResponsiveGridLayout()
{
    // takeAt() removes the cell before the item is deleted and returns nullptr once none are left,
    // which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ResponsiveGridLayout::addWidget(QWidget *widget, ColumnSpans spans)
{
    addChildWidget(widget);
    _cells.push_back({new QWidgetItem(widget), spans});
    invalidate();
}

void ResponsiveGridLayout::addItem(QLayoutItem *item)
{
    // Items added this way get the default spans and so take a full row.
    _cells.push_back({item, ColumnSpans{}});
}

QLayoutItem *ResponsiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? _cells[index].item : nullptr;
}

QLayoutItem *ResponsiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = _cells[index].item;
    _cells.erase(_cells.begin() + index);
    return item;
}

int ResponsiveGridLayout::count() const
{
    return static_cast<int>(_cells.size());
}

QSize ResponsiveGridLayout::sizeHint() const
{
    const int width = 600;
    return {width, heightForWidth(width)};
}

QSize ResponsiveGridLayout::minimumSize() const
{
    const auto m = contentsMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

int ResponsiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void ResponsiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ResponsiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Column widths are taken from the gutter-free width so that 12 single
    // columns and their 11 gaps fill the area exactly.
    const double column = (area.width() - 11.0 * _gap) / 12.0;
    // Steps are chosen by the full width, margins included, not by the narrower area.
    const int stepWidth = rect.width();
    int y = area.top();
    std::size_t rowStart = 0;
    while (rowStart < _cells.size()) {
        // Collect one row: visible cells until 12 columns are used.
        std::size_t rowEnd = rowStart;
        int used = 0;
        while (rowEnd < _cells.size()) {
            const Cell &cell = _cells[rowEnd];
            // Empty items, such as hidden widgets, use no columns but are still stepped over.
            if (cell.item->isEmpty()) {
                ++rowEnd;
                continue;
            }
            const int span = cell.spans.at(stepWidth);
            if (used > 0 && used + span > 12)
                break;
            used += span;
            ++rowEnd;
        }
        int rowHeight = 0;
        int columnIndex = 0;
        bool any = false;
        for (std::size_t i = rowStart; i < rowEnd; ++i) {
            const Cell &cell = _cells[i];
            if (cell.item->isEmpty())
                continue;
            any = true;
            const int span = cell.spans.at(stepWidth);
            const int x = area.left() + static_cast<int>(columnIndex * (column + _gap));
            // With an area 1000 wide and a gap of 20, a column is 65; a span of 6 is 490 wide and
            // the next cell starts at 510, ending at 1000.
            const int w = static_cast<int>(span * column + (span - 1) * _gap);
            const int h = cell.item->hasHeightForWidth() ? cell.item->heightForWidth(w)
                                                         : cell.item->sizeHint().height();
            if (apply)
                cell.item->setGeometry(QRect(x, y, w, h));
            rowHeight = std::max(rowHeight, h);
            columnIndex += span;
        }
        if (any)
            y += rowHeight + _gap;
        rowStart = rowEnd;
    }
    // Takes back the gap added after the last row; without visible cells there is none.
    if (y > area.top())
        y -= _gap;
    // y started below the top margin, so only the bottom one is missing.
    return y - rect.top() + contentsMargins().bottom();
}

} // namespace pendrel::app
