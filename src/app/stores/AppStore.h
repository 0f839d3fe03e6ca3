#pragma once
// The app state that outlives single screens. Its one working member is the
// mark lastOTPUpdatedId: the setup form sets it to the new account's key and
// the first code card created afterwards consumes it.

#include <QObject>
#include <QString>
#include <optional>

namespace pendrel::app {

class AppStore : public QObject {
    Q_OBJECT
public:
    static AppStore &instance();

    bool isLoading() const { return _isLoading; }
    bool openFabMenu() const { return _openFabMenu; }
    std::optional<qint64> lastOTPUpdatedId() const { return _lastOTPUpdatedId; }

    // The one action: sets the mark (none clears it); observers hear of the
    // change when the action ends.
    void setLastOTPGenerated(std::optional<qint64> id);

    QString toString() const;

Q_SIGNALS:
    void changed();

private:
    AppStore() = default;

    bool _isLoading = false;
    bool _openFabMenu = false;
    std::optional<qint64> _lastOTPUpdatedId;
};

} // namespace pendrel::app
