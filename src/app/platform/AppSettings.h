#pragma once
// The app's configuration settings, read by the host from Pendrel's settings
// file; every setting has a built-in default used when the file lacks it.

#include <QString>

namespace pendrel::app {

struct AppSettings {
    // The pass phrase under which the app password is stored; installations
    // that must read values stored earlier keep the phrase they were written with.
    QString authPassphrase = QStringLiteral("pendrel@app");
    // The maker's web site, without a trailing "/".
    QString websiteBaseUrl = QStringLiteral("https://pendrel.app");
    // The site name shown as link text.
    QString websiteLabel = QStringLiteral("pendrel.app");
};

} // namespace pendrel::app
