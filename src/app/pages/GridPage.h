#pragma once
// The frame of the form screens: an optional top bar, then a vertically
// scrolling body laid out on the 12-column responsive grid. Escape leaves the
// screen as its back controls do.

#include "widgets/ResponsiveGridLayout.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <vector>

class QPushButton;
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

    // The form column of a form screen: a card for the fields, then (added
    // after the fields, so that it follows them in the tab order) the raised
    // submit button under the card on the right.
    struct FormColumn {
        QWidget *column;
        QWidget *card;
        QVBoxLayout *fields;
    };
    FormColumn makeFormColumn();
    static QPushButton *addSubmitButton(const FormColumn &form, const QString &label,
                                        const QString &objectName);
    // Makes Enter in the screen's text fields press the button; with a
    // `form`, Enter in the text fields within it only, so that a screen of
    // several forms submits the one being typed into. Screens that do not
    // call it keep Enter to their fields.
    void submitOnEnter(QAbstractButton *submit, QWidget *form = nullptr);
    // Gives `field` the keyboard focus whenever the screen is opened, so the
    // form can be typed into at once.
    void focusOnShow(QWidget *field);

    // Adds the first row of a form screen: the in-page back button, shown
    // only at desktop width (narrower windows have the top bar's arrow).
    void addBackRow();

    // The introduction column of a form screen: the heading, shown only at
    // desktop width, over the lines of text. Object names: `name` followed
    // by "Heading" for the heading and by "Intro" for the first line.
    QWidget *makeIntroduction(const QString &name, const QString &heading,
                              const QStringList &lines);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The button that Enter in `focus` presses, if any.
    QAbstractButton *submitFor(QWidget *focus) const;

    struct EnterSubmits {
        QPointer<QAbstractButton> submit;
        QPointer<QWidget> form; // null: the whole screen
    };
    std::vector<EnterSubmits> _submitOnEnter;
    QPointer<QWidget> _focusOnShow;
    QVBoxLayout *_layout;
    QScrollArea *_scroll;
    QWidget *_body;
    ResponsiveGridLayout *_grid;
};

} // namespace pendrel::app
