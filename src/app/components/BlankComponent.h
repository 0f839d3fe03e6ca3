#pragma once
// What the home screen shows while no account is stored: an illustration and
// a paragraph that explains how to add one, with a link to the maker's site.

#include <QWidget>

class QLabel;

namespace pendrel::app {

class BlankComponent : public QWidget {
    Q_OBJECT
public:
    // `page` is the screen whose width sets the paragraph's side margins.
    BlankComponent(QWidget *page, QWidget *parent = nullptr);

    QLabel *paragraph() const { return _paragraph; }
    // The paragraph's side margin for a window width: 300 at desktop width
    // from 1500, 100 at other desktop widths, none below.
    static int sideMargin(int windowWidth);

private:
    QLabel *_paragraph;
};

} // namespace pendrel::app
