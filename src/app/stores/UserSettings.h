#pragma once
// The settings a user changes in the app: a change is written to the settings
// file first and only then put in force, and those who follow the settings
// (the look) hear of it.

#include "config/AppSettings.h"

#include <QObject>
#include <QString>
#include <optional>

namespace pendrel::app {

class UserSettings : public QObject {
    Q_OBJECT
public:
    static UserSettings &instance();

    // Saves `settings` through the settings store; once they are saved they
    // become the settings in force and `changed` is emitted. Returns the
    // error text to show when they could not be saved; the settings in force
    // (and the file) then stay as they were.
    [[nodiscard]] std::optional<QString> apply(const AppSettings &settings);

Q_SIGNALS:
    // Services::settings() holds new settings.
    void changed();

private:
    UserSettings() = default;
};

} // namespace pendrel::app
