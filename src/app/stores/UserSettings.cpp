#include "stores/UserSettings.h"

#include "common/Errors.h"
#include "platform/Services.h"

namespace pendrel::app {

UserSettings &UserSettings::instance()
{
    static UserSettings *settings = new UserSettings; // lives until the process ends
    return *settings;
}

std::optional<QString> UserSettings::apply(const AppSettings &settings)
{
    Services &services = Services::instance();
    try {
        if (std::optional<QString> error = services.settingsStore().save(settings))
            return error;
    } catch (const PendrelError &error) {
        // A store that was never registered: nothing was written.
        return error.message();
    }
    services.setSettings(settings);
    Q_EMIT changed();
    return std::nullopt;
}

} // namespace pendrel::app
