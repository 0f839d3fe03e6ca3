#pragma once
// The frame of the form screens: an optional top bar, then a vertically
// scrolling body laid out on the 12-column responsive grid.

#include "widgets/ResponsiveGridLayout.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace pendrel::app {

class GridPage : public QWidget {
    Q_OBJECT
public:
    explicit GridPage(const QString &objectName, QWidget *parent = nullptr);

    // Puts a bar above the scrolling body (e.g. customAppBar's).
    void setTopBar(QWidget *bar);
    ResponsiveGridLayout *grid() const { return _grid; }
    QWidget *body() const { return _body; }

    // A white card with a vertical layout for a form's fields.
    static QWidget *makeCard(QWidget *parent, QVBoxLayout **layout);

private:
    QVBoxLayout *_layout;
    QScrollArea *_scroll;
    QWidget *_body;
    ResponsiveGridLayout *_grid;
};

} // namespace pendrel::app
