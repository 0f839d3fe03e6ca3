#pragma once
// The preferences as Pendrel keeps them: an INI file in the user's
// configuration folder, replaced whole and owner-only on every change.

#include "config/PreferenceStore.h"
#include "files/IniFile.h"

#include <QMap>

namespace pendrel {

class IniPreferenceStore final : public PreferenceStore {
public:
    explicit IniPreferenceStore(const QString &path);
    // A file that cannot be read holds no values: reported on the log, and
    // nothing is written over it unread (a later write reads it again).
    void load() override;
    QString getString(const QString &key, const QString &defaultValue) const override;
    std::optional<QString> setString(const QString &key, const QString &value) override;

private:
    IniFile _file;
    QMap<QString, QString> _values;
};

// A settings file was replaced, but the folder entry may not survive a crash
// of the system: worth a line on the log, not a failure.
void reportUnsyncedFolder(const std::optional<QString> &warning);

} // namespace pendrel
