#pragma once
// The home screen: the logo bar and the floating action menu in its corner.

#include <QWidget>

namespace pendrel::app {

class ActionFabComponent;

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);

    ActionFabComponent *actionMenu() const { return _fab; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ActionFabComponent *_fab;
};

} // namespace pendrel::app
