#pragma once
// Small named texts that survive restarts (the protected app password).

#include <QString>
#include <optional>

namespace pendrel {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    // Loads every stored value into memory; reads are immediate afterwards.
    virtual void load() = 0;
    virtual QString getString(const QString &key, const QString &defaultValue = {}) const = 0;
    // Stores the value, replacing the whole file at once. Returns the error
    // text to show (naming the file and the system's reason) when it could
    // not be written; the stored file and the value read back then stay as
    // they were. On success the new value is visible to reads at once.
    [[nodiscard]] virtual std::optional<QString> setString(const QString &key,
                                                           const QString &value) = 0;
};

} // namespace pendrel
