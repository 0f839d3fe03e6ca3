#pragma once
// A 12-column grid whose cells take a number of columns chosen by the width
// of the grid, with the steps 576 (sm), 768 (md), 992 (lg) and 1200 (xl).
// Cells flow left to right and wrap when a row's 12 columns are used up;
// a row is as high as its highest cell.

#include <QLayout>
#include <vector>

namespace pendrel::app {

// Columns per width step; a step left at 0 takes the value of the step below,
// and xs defaults to the full 12 columns.
struct ColumnSpans {
    int xs = 12;
    int sm = 0;
    int md = 0;
    int lg = 0;
    int xl = 0;

    int at(int width) const;
};

class ResponsiveGridLayout : public QLayout {
public:
    explicit ResponsiveGridLayout(QWidget *parent = nullptr, int gap = 20);
    ~ResponsiveGridLayout() override;

    void addWidget(QWidget *widget, ColumnSpans spans);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    struct Cell {
        QLayoutItem *item;
        ColumnSpans spans;
    };
    std::vector<Cell> _cells;
    int _gap;
};

} // namespace pendrel::app
