#pragma once
// An entry of an import that was recognised but cannot become an account,
// with the reason the user is shown.

#include <QString>

namespace pendrel {

struct SkippedEntry {
    // What the user knows the entry by ("Issuer: account"); may be empty.
    QString name;
    // Why it is skipped, e.g. "Steam codes are not supported."
    QString reason;
};

} // namespace pendrel
