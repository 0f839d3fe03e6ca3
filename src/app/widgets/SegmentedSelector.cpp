/*
 * Draws a pill-shaped track with a sliding highlight behind a row of checkable buttons, and
 * reports which one is chosen. Clicks arrive through the button group and setValue() calls come
 * from code; both end in select(), which updates the selected index, moves the highlight and emits
 * valueChanged. The highlight's position is a fractional index that the animation advances, and
 * painting turns it into pixels from the buttons' current geometry.
 */
#include "widgets/SegmentedSelector.h"

#include "themes/AppTheme.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace pendrel::app {

namespace {
// Shared by the layout margins and sizeHint(), which must agree or the buttons would not get the
// width they ask for.
constexpr int trackPadding = 4;
}

SegmentedSelector::SegmentedSelector(const QString &objectName, std::vector<Segment> segments,
                                     QWidget *parent)
    : QWidget(parent), _segments(std::move(segments)), _group(new QButtonGroup(this)),
      _slide(new QVariantAnimation(this))
{
    setObjectName(objectName);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    layout->setSpacing(0);
    _group->setExclusive(true);
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        auto *button = new SegmentButton(_segments[i].label, this);
        button->setObjectName(objectName + QStringLiteral("Segment") + _segments[i].value);
        // The track and highlight are painted; the buttons only carry the labels.
        button->setProperty("segment", true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(90);
        // The group id is the index into both _segments and _buttons, so select() can take it from
        // idClicked unchanged.
        _group->addButton(button, static_cast<int>(i));
        layout->addWidget(button, 1);
        _buttons.push_back(button);
    }
    // Matches the initial _selected of 0, for which select() is not called and no valueChanged
    // goes out.
    if (!_buttons.empty())
        _buttons.front()->setChecked(true);
    connect(_group, &QButtonGroup::idClicked, this, &SegmentedSelector::select);

    _slide->setDuration(slideMilliseconds);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &at) {
        _highlightAt = at.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString SegmentedSelector::value() const
{
    return _segments.empty() ? QString() : _segments[std::size_t(_selected)].value;
}

void SegmentedSelector::setValue(const QString &value)
{
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        if (_segments[i].value == value) {
            // Checking a button from code does not emit idClicked, so select() has to be called as
            // well. A value that matches no segment changes nothing.
            _buttons[i]->setChecked(true);
            select(static_cast<int>(i));
            return;
        }
    }
}

QSize SegmentedSelector::sizeHint() const
{
    int widest = 0;
    int highest = 0;
    for (const SegmentButton *button : _buttons) {
        // A button's own hint ignores its minimum width, so the larger of the two counts. Three
        // segments that need at most 90 pixels give 3 * 90 + 2 * 4 = 278.
        const QSize wanted = button->sizeHint().expandedTo(button->minimumSize());
        widest = std::max(widest, wanted.width());
        highest = std::max(highest, wanted.height());
    }
    const int count = static_cast<int>(_buttons.size());
    return {widest * count + 2 * trackPadding, highest + 2 * trackPadding};
}

QPushButton *SegmentedSelector::segmentButton(const QString &value) const
{
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        if (_segments[i].value == value)
            return _buttons[i];
    }
    return nullptr;
}

void SegmentedSelector::select(int index)
{
    // A click on the segment already selected also arrives here and must not be announced as a
    // change.
    if (index == _selected)
        return;
    _selected = index;
    _slide->stop();
    if (isVisible()) {
        // Starting from the present position keeps a slide that is interrupted, say at 1.3, from
        // jumping.
        _slide->setStartValue(_highlightAt);
        _slide->setEndValue(double(index));
        _slide->start();
    } else {
        // A selector set up before it shows opens with the highlight in place.
        _highlightAt = index;
    }
    Q_EMIT valueChanged(value());
}

QRectF SegmentedSelector::highlightRect() const
{
    if (_buttons.empty())
        return {};
    const QRect first = _buttons.front()->geometry();
    const QRect last = _buttons.back()->geometry();
    // With three buttons at x = 4, 94 and 184 the step is 90, so a position of 1.5 gives 4 + 135 =
    // 139. A single button has no step to divide by.
    const double step =
        _buttons.size() > 1 ? double(last.x() - first.x()) / double(_buttons.size() - 1) : 0.0;
    return QRectF(first.x() + step * _highlightAt, first.y(), first.width(), first.height());
}

void SegmentedSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(theme::background);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const QRectF highlight = highlightRect();
    painter.setBrush(theme::primary);
    painter.drawRoundedRect(highlight, highlight.height() / 2, highlight.height() / 2);
}

} // namespace pendrel::app
