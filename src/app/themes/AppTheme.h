#pragma once
// The two looks of the app, built from one table of settings: fonts, palette
// and one application style sheet that holds every style rule of the app.
// Widgets never style themselves: they carry an object name or a dynamic
// property the sheet selects, e.g. text roles through "textRole"
// ("displaySmall", "bodyLarge"), field states through "hasError" and
// "showsHint", destructive buttons through role "danger", and keyboard focus
// through "focusVisible" (FocusVisibility).

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace pendrel::app {

enum class ThemeKind { Light, Dark };

namespace theme {
inline const QColor primary{0x51, 0x5F, 0xE6};
inline const QColor text{0x2B, 0x2D, 0x42};
inline const QColor background{0xEB, 0xF2, 0xF7};
inline const QColor fieldText{0x2E, 0x30, 0x33};
inline const QColor errorRed{0xFF, 0x52, 0x52}; // red accent: error toasts and messages
// Error outlines and destructive actions (removing an account).
inline const QColor danger{0xF4, 0x43, 0x36};
inline const QColor accentGrey{0x9E, 0x9E, 0x9E};
// The keyboard focus ring of buttons, links, the selector and cards: shade
// 900 of the primary swatch, dark enough to stand out at 3:1 or more from
// every surface a control sits on, the primary fill of a button included.
inline const QColor focusRing{0x10, 0x13, 0x2E};
// Corner radius of the modal dialog's panel, painted by its host and styled by the sheet.
inline constexpr int dialogCornerRadius = 8;
} // namespace theme

// The Material Icons glyphs the app uses.
namespace icon {
inline const QChar add(0xe145);
inline const QChar close(0xe5cd);
inline const QChar keyboard(0xe312);
inline const QChar cloudUpload(0xe2c3);
inline const QChar cloudDownload(0xe2c0);
// "input": an arrow into a box.
inline const QChar input(0xe890);
inline const QChar arrowBack(0xe5c4);
inline const QChar arrowForward(0xe5c8);
inline const QChar visibility(0xe8f4);
inline const QChar visibilityOff(0xe8f5);
inline const QChar search(0xe8b6);
inline const QChar copy(0xe14d);
inline const QChar refresh(0xe5d5);
inline const QChar edit(0xe3c9);
inline const QChar check(0xe5ca);
inline const QChar lock(0xe897);
inline const QChar settings(0xe8b8);
} // namespace icon

class AppTheme {
public:
    // Loads the bundled fonts once; later calls do nothing.
    static void loadFonts();

    static QString styleSheet(ThemeKind kind);
    static void apply(QApplication &application, ThemeKind kind);

    // Shade 50..900 of the primary swatch (500 is the colour itself).
    static QColor primaryShade(int shade);

    static QFont iconFont(int pixelSize);
    static QString bodyFamily(ThemeKind kind);

    // Sets the text role of a widget, used by the style sheet.
    static void setTextRole(QWidget *widget, const char *role);
    // Marks a field as showing an error (red outline) or not.
    static void setHasError(QWidget *widget, bool hasError);
};

} // namespace pendrel::app
