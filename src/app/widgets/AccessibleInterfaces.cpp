/*
 * Answers Qt's request for an accessible interface with one that fits the widget's real type,
 * through a single factory function registered with QAccessible. The wrappers set a role in their
 * constructors and override the texts, states or actions where QAccessibleWidget would mislead.
 * They store nothing of their own: a query reads the live widget, and a press from an assistive
 * tool goes to the widget's own signal or click().
 */
#include "widgets/AccessibleInterfaces.h"

#include "widgets/DecorativeGlyph.h"
#include "widgets/ElidedLabel.h"
#include "widgets/LinkLabel.h"
#include "widgets/ScreenSnapshot.h"
#include "widgets/SegmentedSelector.h"

#include <QAccessibleWidget>
#include <QMetaClassInfo>

namespace pendrel::app {

namespace {

class LinkInterface : public QAccessibleWidget {
public:
    explicit LinkInterface(LinkLabel *link) : QAccessibleWidget(link, QAccessible::Link) {}

    QAccessible::State state() const override
    {
        // Starts from the base state so that its other flags, such as focus and disabled, survive.
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // Emits the label's own signal, so slots connected to clicked() run without a mouse event.
        if (action == pressAction())
            Q_EMIT static_cast<LinkLabel *>(widget())->clicked();
        else
            QAccessibleWidget::doAction(action);
    }
};

// One choice of a selector: exactly one of them is checked, as in a group of
// radio buttons.
class SegmentInterface : public QAccessibleWidget {
public:
    explicit SegmentInterface(SegmentButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // The base class does not look at a button's caption, so it is supplied here; an
        // accessible name set on the button still wins.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    SegmentButton *button() const { return static_cast<SegmentButton *>(widget()); }
};

// Read by its whole text; its tooltip, markup that repeats the text while
// the label cuts it, is left out.
class ElidedTextInterface : public QAccessibleWidget {
public:
    explicit ElidedTextInterface(ElidedLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // text() is what the label keeps, not shownText(), which is cut to the present width.
            return widget()->accessibleName().isEmpty()
                       ? static_cast<ElidedLabel *>(widget())->text()
                       : widget()->accessibleName();
        case QAccessible::Description:
            // The base class would fall back to the tooltip when this is empty.
            return widget()->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// Filler that is not showing, or a picture standing in for the live
// controls beneath it: assistive tools pass over it.
class HiddenInterface : public QAccessibleWidget {
public:
    explicit HiddenInterface(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Whitespace)
    {
    }

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

bool declaresGroup(const QObject *object)
{
    // The lookup climbs through the base classes, so a subclass inherits the role. With no
    // declaration the index is -1, which must be ruled out before classInfo() is used.
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfClassInfo("accessibleRole");
    return index >= 0 && qstrcmp(meta->classInfo(index).value(), "group") == 0;
}

// Qt asks with the most derived class name first, so these answer before
// the interfaces of the Qt base classes would.
QAccessibleInterface *appInterface(const QString &, QObject *object)
{
    // The casts match subclasses too, and the first match wins. Grouping is tried last, so a class
    // handled above keeps its interface even if it declares the group role. Qt's accessibility
    // cache owns what is returned.
    if (auto *link = qobject_cast<LinkLabel *>(object))
        return new LinkInterface(link);
    if (auto *segment = qobject_cast<SegmentButton *>(object))
        return new SegmentInterface(segment);
    if (auto *label = qobject_cast<ElidedLabel *>(object))
        return new ElidedTextInterface(label);
    if (auto *glyph = qobject_cast<DecorativeGlyph *>(object))
        return new HiddenInterface(glyph);
    if (auto *snapshot = qobject_cast<ScreenSnapshot *>(object))
        return new HiddenInterface(snapshot);
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && declaresGroup(widget))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    // Null lets Qt go on to its other factories and the base class names.
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    QAccessible::installFactory(appInterface);
}

} // namespace pendrel::app
