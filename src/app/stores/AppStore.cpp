/*
 * Holds one process-wide state object that announces a new mark through changed() and can print
 * itself as text.
 */
#include "stores/AppStore.h"

namespace pendrel::app {

AppStore &AppStore::instance()
{
    static AppStore *store = new AppStore; // lives until the process ends
    return *store;
}

void AppStore::setLastOTPGenerated(std::optional<qint64> id)
{
    // Assigned before the signal, so observers read the new mark; the signal goes out even when
    // the value is the same.
    _lastOTPUpdatedId = id;
    Q_EMIT changed();
}

QString AppStore::toString() const
{
    const auto flag = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    const QString mark =
        _lastOTPUpdatedId ? QString::number(*_lastOTPUpdatedId) : QStringLiteral("null");
    return QStringLiteral("isLoading: %1,\nopenFabMenu: %2,\nlastOTPUpdatedId: %3\n    ")
        .arg(flag(_isLoading), flag(_openFabMenu), mark);
}

} // namespace pendrel::app
