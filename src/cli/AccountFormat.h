#pragma once
// How pendrel-cli prints accounts: aligned text lines for people, a JSON
// array for scripts. Neither ever holds a secret key.

#include "collections/OTPCollection.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace pendrel::cli {

// An issuer or account name made safe for a terminal: control characters
// (which could move the cursor or retitle the window) become U+FFFD, and an
// empty text becomes "-".
QString printable(const QString &text);

// Rows of cells as lines, each column padded to its widest cell; the last
// column is not padded. Every row must have the same number of cells.
QStringList alignColumns(const std::vector<QStringList> &rows);

// One line per account: issuer, name, type, digits, and "period 30 s" or
// "counter 5".
QStringList formatAccountLines(const std::vector<OTPCollectionPtr> &accounts);

// A JSON array of objects with issuer, name, type, digits, period (time-based)
// or counter (every other type), and algorithm; indented, ending in a newline.
QString formatAccountJson(const std::vector<OTPCollectionPtr> &accounts);

// "Issuer (name)", or the name alone without an issuer; printable.
QString accountLabel(const OTPCollection &account);

} // namespace pendrel::cli
