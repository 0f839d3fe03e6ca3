#pragma once
// The app's configuration settings, read by the host from Pendrel's settings
// file; every setting has a built-in default used when the file lacks it.

#include <QString>
#include <functional>
#include <optional>

namespace pendrel::app {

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

    // The settings from `stored`, which gives the text stored under a key or
    // none. A value longer than maxValueLength, a site address that is not
    // an http or https address with a host (it goes to the system's opener),
    // or a clearing delay that is not a whole number of seconds in
    // 0..maxClipboardClearSeconds is reported once on the diagnostic log and
    // the default kept.
    static AppSettings
    fromStored(const std::function<std::optional<QString>(const QString &key)> &stored);
};

} // namespace pendrel::app
