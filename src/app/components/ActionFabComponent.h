#pragma once
// The floating action menu of the home screen: a round "+" button at the
// bottom-right corner that unfolds a column of entries (label card plus round
// button) with a bouncing 250 ms animation, and a close button beneath it.
// Tab reaches the "+" button while the menu is closed, and the close button
// and then the entries from the top down while it is open.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace pendrel::app {

class RoundMenuButton;

// One menu entry: its label, its Material Icons glyph and its action.
struct ActionFabWidget {
    QString label;
    QChar icon;
    std::function<void()> onPressed;
};

class ActionFabComponent : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMilliseconds = 250;
    static constexpr int buttonSize = 56;
    static constexpr int edgeInset = 4;

    ActionFabComponent(std::vector<ActionFabWidget> children, int distance,
                       QWidget *parent = nullptr);
    ~ActionFabComponent() override;

    bool isOpen() const { return _isOpen; }
    // The eased progress, 0 closed to 1 open.
    double expandProgress() const { return _progress; }
    // The animation driver; tests move it to a given time.
    QVariantAnimation *controller() const { return _controller; }
    QWidget *entry(int index) const { return _entries.at(index); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initState();
    void _toggle();
    RoundMenuButton *_buildTapToOpenFab();
    RoundMenuButton *_buildTapToCloseFab();
    void _buildExpandingActionButtons();
    void layoutFrame(double controllerValue);
    // Gives Tab the buttons the menu's state offers; the focus follows.
    void updateTabStops();

    std::vector<ActionFabWidget> _children;
    int _distance;
    bool _isOpen = false;
    double _progress = 0.0;
    QVariantAnimation *_controller = nullptr;
    RoundMenuButton *_openButton = nullptr;
    RoundMenuButton *_closeButton = nullptr;
    QGraphicsOpacityEffect *_openOpacity = nullptr;
    std::vector<QWidget *> _entries;
    std::vector<QWidget *> _entryButtons;
    std::vector<QGraphicsOpacityEffect *> _entryOpacity;
};

// The home screen's menu, from the bottom up: "Enter a setup key",
// "Import", "Backup" and "Restore", 80 units apart, each pushing its screen over the current one.
ActionFabComponent *customFabWidget(QWidget *page);

} // namespace pendrel::app
