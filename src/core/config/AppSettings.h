#pragma once
// The app's configuration settings, read by the host from Pendrel's settings
// file; every setting has a built-in default used when the file lacks it.

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace pendrel {

struct AppSettings {
    // Longer values are not taken from the settings file.
    static constexpr qsizetype maxValueLength = 2048;

    // The pass phrase under which the app password is stored; installations
    // that must read values stored earlier keep the phrase they were written with.
    QString authPassphrase = QStringLiteral("pendrel@app");
    // The maker's web site, without a trailing "/".
    QString websiteBaseUrl = QStringLiteral("https://pendrel.app");
    // The site name shown as link text.
    QString websiteLabel = QStringLiteral("pendrel.app");
    // Seconds after which a copied secret leaves the clipboard; 0 keeps it
    // there until it is replaced or the app quits.
    int clipboardClearSeconds = 30;
    static constexpr int maxClipboardClearSeconds = 86400;
    // Minutes without input in the window after which the app locks; 0 never
    // locks for idling.
    int autoLockMinutes = 5;
    static constexpr int maxAutoLockMinutes = 1440;
    // The look: the system's appearance, or always light or always dark.
    enum class Theme { System, Light, Dark };
    Theme theme = Theme::System;

    // The stored names of the themes: "system", "light", "dark".
    static QString themeName(Theme theme);
    static std::optional<Theme> themeNamed(const QString &name);

    // The settings a user changes in the app, as key and stored text, in the
    // order they are written to the settings file.
    QList<QPair<QString, QString>> userValues() const;

    // The settings from `stored`, which gives the text stored under a key or
    // none. A value longer than maxValueLength, a site address that is not
    // an http or https address with a host (it goes to the system's opener),
    // a clearing delay or auto-lock time that is not a whole number within
    // its bounds, or an unknown theme name is reported once on the diagnostic
    // log and the default kept.
    static AppSettings
    fromStored(const std::function<std::optional<QString>(const QString &key)> &stored);
};

} // namespace pendrel
