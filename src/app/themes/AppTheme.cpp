#include "themes/AppTheme.h"

#include "themes/FocusVisibility.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPalette>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cmath>

namespace pendrel::app {

namespace {

QString rgba(const QColor &color, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

// One text role: font family, pixel size, weight and whether it takes the
// text colour (the dark look leaves text colours to the toolkit).
struct TextRole {
    const char *name;
    bool sen;
    int pixelSize;
    int weight;
    // Height of a line box as a multiple of the pixel size in the light
    // look; 0 keeps the font's own line height.
    double lightLineHeight = 0;
};

// The type scale, with the app's changes to it.
constexpr TextRole textRoles[] = {
    {"displayLarge", true, 57, 400},      {"displayMedium", true, 45, 400},
    {"displaySmall", true, 36, 600},      {"headlineMedium", true, 28, 400},
    {"headlineSmall", true, 24, 400},     {"titleLarge", true, 22, 600},
    {"titleMedium", false, 16, 500, 1.5}, {"bodyLarge", false, 20, 400, 1.5},
    {"bodyMedium", false, 14, 400},       {"bodySmall", true, 14, 600},
    {"labelLarge", false, 14, 500},
};

// Grows a label's line box to `role`'s line height by splitting the extra
// height above and below the text, as a taller line box does. Labels of one
// line (all but a few wrapped paragraphs) then take exactly that height.
QString lineHeightPadding(const TextRole &role)
{
    if (role.lightLineHeight <= 0)
        return {};
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(role.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(role.weight));
    // A label's own line box is the font's height rounded up to whole pixels.
    const int natural = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
    const int extra = qRound(role.pixelSize * role.lightLineHeight) - natural;
    if (extra <= 0)
        return {};
    // A label with a box of its own indents its text by half an "x" unless
    // told otherwise; the text stays in line with the fields below it.
    return QStringLiteral("padding-top: %1px; padding-bottom: %2px; qproperty-indent: 0; ")
        .arg(extra / 2)
        .arg(extra - extra / 2);
}

// The app's own controls; the same in both looks.
QString controlRules()
{
    const QString text = theme::text.name();
    const QString primary = theme::primary.name();
    QString css;

    // Focus rings take the room of a transparent border, so that showing
    // one moves nothing.
    css += QStringLiteral("QLabel[link=\"true\"] { color: %1; border: 2px solid transparent; "
                          "border-radius: 4px; }\n")
               .arg(primary);

    // The segmented selector paints its track and highlight; its buttons
    // only carry the labels.
    css += QStringLiteral("QPushButton[segment=\"true\"] { background: transparent; "
                          "border: 2px solid transparent; border-radius: 16px; padding: 6px 18px; "
                          "font-size: 15px; font-weight: 600; color: %1; }\n"
                          "QPushButton[segment=\"true\"]:checked { color: white; }\n"
                          "QPushButton[segment=\"true\"]:focus { text-decoration: underline; }\n")
               .arg(text);

    css += QStringLiteral("QFrame#dialogPanel { background: white; border-radius: %1px; }\n"
                          "QScrollArea#dialogScroll { background: transparent; }\n")
               .arg(theme::dialogCornerRadius);

    css += QStringLiteral("QLabel#toast { background: %1; color: white; border-radius: 4px; "
                          "padding: 14px 16px; font-size: 15px; font-weight: 700; }\n"
                          "QLabel#toast[kind=\"error\"] { background: %2; }\n")
               .arg(rgba(Qt::black, 0.87), theme::errorRed.name());

    // Flat buttons for destructive actions.
    css += QStringLiteral(
               "QPushButton[role=\"danger\"] { color: %1; font-size: 15px; font-weight: 600; "
               "border: 2px solid transparent; background: transparent; padding: 6px 22px; "
               "border-radius: 18px; }\n"
               "QPushButton[role=\"danger\"]:hover { background: %2; }\n")
               .arg(theme::danger.name(), rgba(theme::danger, 0.08));

    // Outlined buttons: the lesser actions beside a raised one (the import
    // screen's sources), pill-shaped like it.
    css += QStringLiteral(
               "QPushButton[outlined=\"true\"] { background: transparent; color: %1; "
               "border: 2px solid %1; border-radius: 18px; padding: 6px 18px; min-height: 20px; "
               "font-size: 14px; font-weight: 600; }\n"
               "QPushButton[outlined=\"true\"]:hover { background: %2; }\n"
               "QPushButton[outlined=\"true\"]:pressed { background: %3; }\n")
               .arg(primary, rgba(theme::primary, 0.08), rgba(theme::primary, 0.16));

    // The label cards of the floating action menu's entries.
    css += QStringLiteral("QLabel#fabEntryLabel { background: white; border-radius: 8px; "
                          "font-weight: 700; font-size: 14px; color: %1; }\n")
               .arg(text);
    return css;
}

// Rules for single screens and their parts, selected by object name.
QString screenRules()
{
    const QString text = theme::text.name();
    const QString primary = theme::primary.name();
    QString css;

    css += QStringLiteral("QWidget#splashPage { background: %1; }\n").arg(primary);

    // The gate's login field: a primary outline while focused, and a round
    // primary arrow inside it.
    css += QStringLiteral("QLineEdit#loginPassword:focus { border: 2px solid %1; }\n"
                          "QToolButton#loginButton { background: %1; color: white; "
                          "border-radius: 16px; font-size: 20px; padding: 0; }\n")
               .arg(primary);

    css += QStringLiteral("QLabel#searchIcon { font-family: \"Material Icons\"; font-size: 22px; "
                          "color: %1; }\n")
               .arg(text);

    // The code card; its border is the room of its focus ring.
    css += QStringLiteral("QFrame#otpCard { border: 2px solid transparent; }\n");
    css += QStringLiteral(
               "#otpCard QLabel#cardTitle { font-family: \"Sen\"; font-size: 20px; font-weight: "
               "600; }\n"
               "#otpCard QLabel#cardSubtitle { font-size: 14px; font-weight: 500; color: %1; }\n"
               "#otpCard QLabel#codeBox { background: %2; border-radius: 10px; color: %3; "
               "font-size: 26px; font-weight: 600; letter-spacing: 5px; }\n"
               "#otpCard QToolButton#refreshButton { color: %4; }\n"
               "#otpCard QToolButton#refreshButton:disabled { color: %5; }\n")
               .arg(theme::text.lighter(160).name(), theme::background.name(), text, primary,
                    theme::accentGrey.name());

    // The account dialog.
    css += QStringLiteral(
               "#accountDialog QToolButton#saveButton { color: %1; }\n"
               "#accountDialog QFrame#dialogDivider { background: %2; border: none; }\n"
               "#accountDialog QLabel#detailValue { font-size: 14px; }\n"
               // The dialog's text buttons: its details, the QR code and the link.
               "#accountDialog QPushButton#showDetailsButton, "
               "#accountDialog QPushButton#showQrCodeButton, "
               "#accountDialog QPushButton#copyLinkButton { color: %1; font-family: \"Sen\"; "
               "font-size: 14px; font-weight: 600; border: 2px solid transparent; "
               "border-radius: 4px; background: transparent; padding: 4px 2px; "
               "text-align: left; }\n")
               .arg(primary, rgba(Qt::black, 0.12));

    // The dialog that asks for the app password: the account dialog's
    // divider, and CANCEL as a flat primary text button.
    css += QStringLiteral("#passwordPrompt QFrame#dialogDivider { background: %2; border: none; }\n"
                          "#passwordPrompt QPushButton#cancelButton { color: %1; font-size: 15px; "
                          "font-weight: 600; border: 2px solid transparent; border-radius: 18px; "
                          "background: transparent; padding: 6px 18px; }\n"
                          "#passwordPrompt QPushButton#cancelButton:hover { background: %3; }\n")
               .arg(primary, rgba(Qt::black, 0.12), rgba(theme::primary, 0.08));

    // The setup form's algorithm box: outlined like the text fields, with
    // an icon in place of the style's arrow.
    css += QStringLiteral(
               "QComboBox#algorithm { border: 2px solid %1; border-radius: 10px; "
               "padding: 10px 12px; font-size: 15px; }\n"
               "QComboBox#algorithm:focus { border-color: %2; }\n"
               "QComboBox#algorithm::drop-down { border: none; width: 36px; }\n"
               "QComboBox#algorithm::down-arrow { image: none; }\n"
               "QLabel#algorithmArrow { font-family: \"Material Icons\"; font-size: 24px; }\n")
               .arg(rgba(Qt::black, 0.2), rgba(Qt::black, 0.45));

    css += QStringLiteral("QToolButton#chooseFileButton { color: %1; }\n").arg(primary);
    return css;
}

// Keyboard focus rings of the controls that have no outline of their own
// (text fields and the algorithm box do); last, so that they win over the
// controls' own borders. FocusVisibility sets "focusVisible".
QString focusRules()
{
    static const char *const controls[] = {
        "QToolButton[iconButton=\"true\"]",
        "QPushButton[raised=\"true\"]",
        "QPushButton[segment=\"true\"]",
        "QPushButton[role=\"danger\"]",
        "QPushButton[outlined=\"true\"]",
        "QLabel[link=\"true\"]",
        "#accountDialog QPushButton#showDetailsButton",
        "#accountDialog QPushButton#showQrCodeButton",
        "#accountDialog QPushButton#copyLinkButton",
        "#passwordPrompt QPushButton#cancelButton",
        "QFrame#otpCard",
    };
    QStringList selectors;
    for (const char *control : controls)
        selectors << QLatin1String(control) + QStringLiteral("[focusVisible=\"true\"]:focus");
    return selectors.join(QStringLiteral(", ")) +
           QStringLiteral(" { border: 2px solid %1; }\n").arg(theme::focusRing.name());
}

} // namespace

void AppTheme::loadFonts()
{
    static const bool loaded = [] {
        // The weights the sheet and the widgets ask for (300 to 700); a
        // heavier one would never be picked, only registered.
        const char *files[] = {
            "inter-latin-300-normal", "inter-latin-400-normal", "inter-latin-500-normal",
            "inter-latin-600-normal", "inter-latin-700-normal", "sen-latin-400-normal",
            "sen-latin-600-normal",   "sen-latin-700-normal",   "MaterialIcons-Regular"};
        for (const char *file : files)
            QFontDatabase::addApplicationFont(
                QStringLiteral(":/fonts/%1.woff2").arg(QLatin1String(file)));
        return true;
    }();
    Q_UNUSED(loaded);
}

QColor AppTheme::primaryShade(int shade)
{
    if (shade == 500)
        return theme::primary;
    // Lower shades mix toward white, higher ones toward black.
    const auto mix = [](const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    if (shade < 500)
        return mix(theme::primary, Qt::white, (500 - shade) / 500.0);
    return mix(theme::primary, Qt::black, (shade - 500) / 500.0);
}

QFont AppTheme::iconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    return font;
}

QString AppTheme::bodyFamily(ThemeKind kind)
{
    return kind == ThemeKind::Dark ? QStringLiteral("Sen") : QStringLiteral("Inter");
}

void AppTheme::setTextRole(QWidget *widget, const char *role)
{
    widget->setProperty("textRole", QString::fromLatin1(role));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void AppTheme::setHasError(QWidget *widget, bool hasError)
{
    if (widget->property("hasError").toBool() == hasError && widget->property("hasError").isValid())
        return;
    widget->setProperty("hasError", hasError);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QString AppTheme::styleSheet(ThemeKind kind)
{
    const bool dark = kind == ThemeKind::Dark;
    const QString body = bodyFamily(kind);
    const QString text = theme::text.name();
    const QString primary = theme::primary.name();
    QString css;

    css += QStringLiteral("QWidget { font-family: \"%1\"; font-size: 14px; }\n").arg(body);
    css += QStringLiteral(
               "QWidget#page, QScrollArea#page, QScrollArea#page > QWidget > QWidget#pageBody "
               "{ background: %1; }\n")
               .arg(theme::background.name());
    if (!dark)
        css += QStringLiteral("QLabel { color: %1; }\n").arg(text);

    for (const TextRole &role : textRoles) {
        const QString family = (role.sen || dark) ? QStringLiteral("Sen") : QStringLiteral("Inter");
        css += QStringLiteral("QLabel[textRole=\"%1\"] { font-family: \"%2\"; font-size: %3px; "
                              "font-weight: %4; %5%6}\n")
                   .arg(QLatin1String(role.name), family)
                   .arg(role.pixelSize)
                   .arg(role.weight)
                   .arg(dark ? QString() : QStringLiteral("color: %1; ").arg(text),
                        dark ? QString() : lineHeightPadding(role));
    }

    css += QStringLiteral(
               "QFrame#appBar { background: white; border: none; border-bottom: 1px solid %1; }\n")
               .arg(rgba(Qt::black, 0.12));

    // Cards: white; flat in the light look, raised by the toolkit's default
    // card elevation (1) in the dark one.
    css += QStringLiteral("QFrame[card=\"true\"] { background: white; border-radius: 12px; }\n"
                          "pendrel--app--CardFrame { qproperty-elevation: %1; }\n"
                          "pendrel--app--CountdownRing { qproperty-surface: white; }\n")
               .arg(dark ? 1 : 0);

    // Raised buttons: filled with the primary colour, pill-shaped (light) or
    // rounded (dark), white label.
    css += QStringLiteral(
               "QPushButton[raised=\"true\"] { background: %1; color: white; "
               "border: 2px solid transparent; border-radius: %2px; padding: 8px 26px; "
               "min-height: 20px; font-size: 15px; font-weight: 300; letter-spacing: 1.2px; }\n"
               "QPushButton[raised=\"true\"]:hover { background: %3; }\n"
               "QPushButton[raised=\"true\"]:pressed { background: %4; }\n")
               .arg(primary)
               .arg(dark ? 10 : 20)
               .arg(primaryShade(600).name(), primaryShade(700).name());

    // Icon buttons draw Material Icons glyphs.
    css +=
        QStringLiteral(
            "QToolButton[iconButton=\"true\"] { font-family: \"Material Icons\"; font-size: 24px; "
            "border: 2px solid transparent; background: transparent; color: %1; padding: 2px; "
            "border-radius: 18px; }\n"
            "QToolButton[iconButton=\"true\"]:hover { background: %2; }\n"
            "QToolButton[iconButton=\"true\"]:disabled { color: rgba(0, 0, 0, 0.3); }\n")
            .arg(text, rgba(theme::primary, 0.12));

    // Text fields: outlined boxes with radius 10; the outline tells idle,
    // focus and error states apart. The dark look keeps toolkit defaults
    // apart from the shape.
    if (!dark) {
        css +=
            QStringLiteral(
                "QLineEdit { border: 2px solid %1; border-radius: 10px; padding: 10px 12px; "
                "background: white; "
                "color: %2; font-size: 15px; font-weight: 300; selection-background-color: %3; }\n"
                "QLineEdit:focus { border-color: %4; }\n"
                "QLineEdit[hasError=\"true\"] { border-color: %5; }\n"
                "QLineEdit[hasError=\"true\"]:focus { border-color: %6; }\n"
                "QLineEdit[readOnly=\"true\"] { background: white; }\n"
                // Hints: Inter 500 in the text colour at half opacity, which
                // style sheets derive from the field's colour.
                "QLineEdit[showsHint=\"true\"] { color: %7; font-weight: 500; }\n")
                .arg(rgba(Qt::black, 0.2), theme::fieldText.name(), rgba(theme::primary, 0.4),
                     rgba(Qt::black, 0.45), rgba(theme::danger, 0.7), rgba(theme::danger, 0.9),
                     text);
    } else {
        // A focused field takes the toolkit's usual 2-wide primary outline;
        // the padding gives back the extra width so the text stays put.
        css += QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 10px; "
                              "padding: 10px 12px; }\n"
                              "QLineEdit:focus { border: 2px solid %1; padding: 9px 11px; }\n"
                              "QLineEdit[hasError=\"true\"] { border-color: %2; }\n")
                   .arg(primary, theme::errorRed.name());
    }
    // The login field's focus outline is the primary colour (screenRules);
    // an error outline still wins over it.
    css +=
        QStringLiteral("QLineEdit#loginPassword[hasError=\"true\"]:focus { border-color: %1; }\n")
            .arg(dark ? theme::errorRed.name() : rgba(theme::danger, 0.9));
    // Hidden passwords show one bullet (U+2022) per character in both looks;
    // styles default to a larger dot.
    css += QStringLiteral("QLineEdit { lineedit-password-character: 8226; }\n");
    css += QStringLiteral(
               "QLabel[fieldError=\"true\"] { color: %1; font-family: \"%2\"; font-size: 12px; "
               "font-weight: 400; }\n")
               .arg(theme::errorRed.name(), body);
    // A field's help line: the size of its error message, at the strength of
    // a hint.
    css += QStringLiteral("QLabel[fieldHelp=\"true\"] { font-family: \"%1\"; font-size: 12px; "
                          "font-weight: 400; %2}\n")
               .arg(body,
                    dark ? QString() : QStringLiteral("color: %1; ").arg(rgba(theme::text, 0.6)));
    css += controlRules();
    css += screenRules();
    css += focusRules();
    return css;
}

void AppTheme::apply(QApplication &application, ThemeKind kind)
{
    loadFonts();
    FocusVisibility::install(application);
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = application.style()->standardPalette();
    palette.setColor(QPalette::Window, theme::background);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, theme::primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, theme::text);
    if (kind == ThemeKind::Light) {
        palette.setColor(QPalette::WindowText, theme::text);
        palette.setColor(QPalette::Text, theme::text);
    }
    application.setPalette(palette);
    QFont font(bodyFamily(kind));
    font.setPixelSize(14);
    application.setFont(font);
    application.setStyleSheet(styleSheet(kind));
}

} // namespace pendrel::app
