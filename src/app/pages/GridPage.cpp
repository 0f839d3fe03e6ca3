/*
 * Builds the skeleton of a form screen once, then offers helpers that derived pages call to fill
 * its grid. For a form, makeFormColumn comes first, the fields go into the layout it returns, and
 * addSubmitButton completes the same column. The calls submitOnEnter and focusOnShow merely record
 * widgets; keyPressEvent and showEvent look them up later, when the event arrives. The records are
 * guarded pointers, so a button or field deleted in between is skipped.
 */
#include "pages/GridPage.h"

#include "themes/AppTheme.h"
#include "utils/SharedControls.h"
#include "widgets/CardFrame.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pendrel::app {

GridPage::GridPage(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("page", true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("pageScroll"));
    // The body follows the viewport's width, so the grid rearranges its columns instead of needing
    // the horizontal bar switched off below.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("pageBody"));
    _grid = new ResponsiveGridLayout(_body);
    _grid->setContentsMargins(24, 24, 24, 24);
    _scroll->setWidget(_body);
    _layout->addWidget(_scroll, 1);
}

void GridPage::setTopBar(QWidget *bar)
{
    // Index 0 puts the bar above the scroll area whenever this is called; a second call would
    // stack its bar above the first.
    _layout->insertWidget(0, bar);
}

// Returns the card and, through `layout`, the layout for its contents. That pointer is written
// without a check, so it must not be null.
QWidget *GridPage::makeCard(QWidget *parent, QVBoxLayout **layout)
{
    auto *card = new CardFrame(parent);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(16);
    *layout = cardLayout;
    return card;
}

// The column is a child of the body but in no layout yet: the caller adds it to the grid.
GridPage::FormColumn GridPage::makeFormColumn()
{
    FormColumn form{};
    form.column = new QWidget(_body);
    auto *layout = new QVBoxLayout(form.column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    form.card = makeCard(form.column, &form.fields);
    layout->addWidget(form.card);
    return form;
}

// Relies on the layout makeFormColumn gave the column, so a FormColumn put together by hand needs
// one too.
QPushButton *GridPage::addSubmitButton(const FormColumn &form, const QString &label,
                                       const QString &objectName)
{
    auto *submit = new QPushButton(label, form.column);
    submit->setObjectName(objectName);
    submit->setProperty("raised", true);
    submit->setCursor(Qt::PointingHandCursor);
    form.column->layout()->addWidget(submit);
    form.column->layout()->setAlignment(submit, Qt::AlignRight);
    return submit;
}

void GridPage::submitOnEnter(QAbstractButton *submit, QWidget *form)
{
    _submitOnEnter.push_back({submit, form});
}

void GridPage::focusOnShow(QWidget *field)
{
    _focusOnShow = field;
}

void GridPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show is the window coming back, not the screen opening.
    if (_focusOnShow && !event->spontaneous())
        _focusOnShow->setFocus(Qt::OtherFocusReason);
}

void GridPage::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused control has no use for arrive here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Qt reports the main Return and the keypad's Enter as different keys, and the latter carries
    // the keypad modifier masked out above. Shift+Enter is not plain and falls through to the base
    // class.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (plain && event->key() == Qt::Key_Escape) {
        goBack(this);
    } else if (QAbstractButton *submit =
                   (plain && enter) ? submitFor(window()->focusWidget()) : nullptr) {
        // A disabled button ignores click(), yet the key still counts as handled and goes no
        // further.
        submit->click();
    } else {
        // The base implementation ignores the event, which lets it travel on to the parent widget.
        QWidget::keyPressEvent(event);
    }
}

// Restricted to line edits, so Enter on some other focused widget submits nothing. A null focus
// fails the cast and gives null as well.
QAbstractButton *GridPage::submitFor(QWidget *focus) const
{
    if (!qobject_cast<QLineEdit *>(focus))
        return nullptr;
    // The first match wins. An entry without a form matches all fields of the screen, so
    // registered early it would hide the form-bound entries after it.
    for (const EnterSubmits &entry : _submitOnEnter) {
        if (entry.submit && (!entry.form || entry.form->isAncestorOf(focus)))
            return entry.submit;
    }
    return nullptr;
}

void GridPage::addBackRow()
{
    QWidget *backRow = customBackButton(this);
    showByWidthClass(backRow, this, true);
    _grid->addWidget(backRow, {});
}

QWidget *GridPage::makeIntroduction(const QString &name, const QString &heading,
                                    const QStringList &lines)
{
    auto *intro = new QWidget(_body);
    auto *layout = new QVBoxLayout(intro);
    layout->setContentsMargins(0, 0, 24, 0);
    layout->setSpacing(12);
    auto *title = new QLabel(heading, intro);
    title->setObjectName(name + QStringLiteral("Heading"));
    AppTheme::setTextRole(title, "displaySmall");
    showByWidthClass(title, this, true);
    layout->addWidget(title);
    // An empty list adds no lines and so does not reach constFirst(), which needs a non-empty
    // list.
    for (const QString &text : lines) {
        auto *line = new QLabel(text, intro);
        if (text == lines.constFirst())
            line->setObjectName(name + QStringLiteral("Intro"));
        line->setWordWrap(true);
        AppTheme::setTextRole(line, "bodyLarge");
        layout->addWidget(line);
    }
    // Takes up the spare height, so the lines stay at the top when the grid row is taller than the
    // text.
    layout->addStretch(1);
    return intro;
}

} // namespace pendrel::app
