#pragma once
// A modal dialog drawn inside the window: a dimmed backdrop over the whole
// window with a white rounded panel in its middle that holds the content.
// It comes in with a fade and a short rise, takes the keyboard focus and
// keeps Tab inside the panel (the content's focus proxy, if any, gets the
// focus first); a press on the backdrop or Escape closes it.
// Closing destroys the host and its content.

#include "themes/AppTheme.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QScrollArea;
class QVariantAnimation;

namespace pendrel::app {

class ModalDialogHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int transitionMilliseconds = 400;
    static constexpr int cornerRadius = theme::dialogCornerRadius;
    static constexpr int elevation = 8;

    // Shows the content over the window of `anchor`; the panel is
    // `contentWidth` wide (at most the window's width).
    static ModalDialogHost *open(QWidget *anchor, QWidget *content, int contentWidth);

    // The host that shows the widget, or nullptr.
    static ModalDialogHost *of(const QWidget *widget);

    QWidget *content() const { return _content; }
    QFrame *panel() const { return _panel; }
    // The entry transition; tests move it to a given time.
    QVariantAnimation *transition() const { return _transition; }

public Q_SLOTS:
    void close();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    ModalDialogHost(QWidget *window, QWidget *content, int contentWidth);
    void place();
    void setFrame(double progress);

    QWidget *_content;
    QFrame *_panel;
    QScrollArea *_scroll;
    QVariantAnimation *_transition;
    int _contentWidth;
    double _progress = 0.0;
    bool _closing = false;
};

} // namespace pendrel::app
