#pragma once
// A row of segments of which exactly one is selected: a rounded track with a
// highlight that slides under the selected segment. The choice takes effect
// at once; only the highlight's movement is animated, and only while the
// selector is on show.

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QVariantAnimation;

namespace pendrel::app {

// One segment: a checkable button that assistive tools see as a radio button.
class SegmentButton : public QPushButton {
    Q_OBJECT
public:
    SegmentButton(const QString &label, QWidget *parent) : QPushButton(parent)
    {
        // Set after construction, so that an accessible interface made for
        // the change is already this class's (see DecorativeGlyph).
        setText(label);
    }
};

// Assistive tools see the selector as a group of radio buttons; give it an
// accessible name that says what is being chosen.
class SegmentedSelector : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("accessibleRole", "group")
public:
    struct Segment {
        QString label;
        QString value;
    };

    // The first segment starts selected. Each segment's button is named
    // objectName + "Segment" + its value.
    SegmentedSelector(const QString &objectName, std::vector<Segment> segments,
                      QWidget *parent = nullptr);

    QString value() const;
    // Selects the segment with that value, as a tap on it would.
    void setValue(const QString &value);
    QPushButton *segmentButton(const QString &value) const;

    static constexpr int slideMilliseconds = 200;

    // The segments are equally wide, each as wide as the widest label needs,
    // so that the one highlight fits under any of them.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void valueChanged(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void select(int index);
    QRectF highlightRect() const;

    std::vector<Segment> _segments;
    std::vector<SegmentButton *> _buttons;
    QButtonGroup *_group;
    QVariantAnimation *_slide;
    int _selected = 0;
    // Where the highlight is, in segments from the left (animated).
    double _highlightAt = 0.0;
};

} // namespace pendrel::app
