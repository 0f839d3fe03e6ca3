#pragma once
// Where Pendrel keeps its files for the user running it, under the standard
// per-user locations, so the app and the command-line tool find the same
// ones (and tests move them by pointing XDG_DATA_HOME and XDG_CONFIG_HOME
// elsewhere). The folders follow the application's names, which every
// Pendrel program sets first.

#include "config/AppSettings.h"

#include <QString>

namespace pendrel {

// Names the running application "Pendrel", without an organization, as
// QStandardPaths needs it to find Pendrel's folders. Call it once the
// QCoreApplication exists.
void setApplicationNames();

// The per-user data folder (the account store lives in its "database"
// folder); created owner-only when missing.
QString applicationDataDirectory();
// The folder of the account store's files (not created).
QString accountStoreDirectory(const QString &dataDirectory);

// Pendrel's folder in the user's configuration folder, and its two files.
QString configurationDirectory();
QString preferencesPath();
QString settingsPath();

// The configuration settings from the settings file at `path`; missing keys
// keep their defaults, and a file that cannot be read gives the defaults
// with a line on the log.
AppSettings loadSettings(const QString &path);

} // namespace pendrel
