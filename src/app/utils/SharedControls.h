#pragma once
// The small controls and helpers that several screens share: messages, the
// top bar, the in-page back button, width classes, dialog widths and the
// busy cursor.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QToolButton;

namespace pendrel::app {

enum class WidthClass { Phone, Tablet, Desktop };

constexpr int desktopBreakpoint = 1000;
constexpr int tabletBreakpoint = 600;

WidthClass widthClassOf(int logicalWidth);
// The width class of the window that shows the widget.
WidthClass widthClassOf(const QWidget *widget);

// Queues a message toast; type "error" is red, anything else is "info".
void customSnackBar(QWidget *context, const QString &message,
                    const QString &type = QStringLiteral("info"));

// Shows the busy cursor over the whole app while it lives, for work that
// holds the event loop for a noticeable moment (deriving a vault key).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Ends a flow that changed the accounts: opens "/home" alone on the stack
// (every other screen, the page included, is closed) and shows the message.
void goHomeWithMessage(QWidget *page, const QString &message);

// The top bar of a screen. With type "small_screen" it is the titled bar with
// a back arrow (when there is a screen to go back to), hidden at desktop
// width; otherwise the bar with the centred logo.
QWidget *customAppBar(QWidget *page, const std::optional<QString> &title = std::nullopt,
                      const std::optional<QString> &type = std::nullopt);

// Adds an icon button with a Material Icons glyph at the right end of a logo
// bar (customAppBar without a type), after the ones added before; `name`
// is its accessible name and tooltip.
QToolButton *addAppBarAction(QWidget *bar, QChar glyph, const QString &name,
                             const QString &objectName);

// A full-width row with a back-arrow button that closes the current screen,
// or an empty row when there is nothing to go back to.
QWidget *customBackButton(QWidget *page);

// What the back controls do: closes the page when a screen lies beneath it.
void goBack(QWidget *page);

// Whether an issuer is worth showing: not empty and not "manual".
bool isIssuerAdded(const QString &issuer);

// The width of a dialog's content: 500 at tablet width, 600 at desktop
// width, the whole window at phone width.
int dynamicWidthValue(const QWidget *context);
int dynamicWidthValue(int windowWidth);

// Calls onWidth with the page's width now and on every resize of the page.
// A screen fills its window, so the page's width is the window's width.
void followPageWidth(QWidget *page, QObject *owner, std::function<void(int width)> onWidth);

// Shows the widget only while the page is at least desktop-wide (or only
// while it is narrower, when atDesktop is false).
void showByWidthClass(QWidget *widget, QWidget *page, bool atDesktop);

} // namespace pendrel::app
