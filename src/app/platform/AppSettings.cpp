/*
 * Turns stored texts into an AppSettings, one key at a time. Each key passes through one lookup
 * that drops overlong texts; the web address and the clearing delay are then checked further. A
 * text that fails leaves its default in place and logs a line naming the key and the reason, so
 * one bad entry does not affect the others.
 */
#include "platform/AppSettings.h"

#include "common/Diagnostics.h"

#include <QUrl>

namespace pendrel::app {
namespace {

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

void reportDefaultKept(const QString &key, const QString &reason)
{
    diagnostic(QStringLiteral("The setting %1 %2; using its default.").arg(key, reason));
}

} // namespace

AppSettings
AppSettings::fromStored(const std::function<std::optional<QString>(const QString &key)> &stored)
{
    // The stored text under `key` unless it is overlong. The value itself
    // stays out of the log: it may be a pass phrase.
    const auto read = [&stored](const QString &key) -> std::optional<QString> {
        std::optional<QString> value = stored(key);
        // A text of exactly 2048 UTF-16 units is still taken. Returning none for a longer one
        // makes the caller skip its own check, so it is reported only once.
        if (value && value->size() > maxValueLength) {
            reportDefaultKept(key,
                              QStringLiteral("is longer than %1 characters").arg(maxValueLength));
            return std::nullopt;
        }
        return value;
    };

    AppSettings settings;
    if (const auto phrase = read(QStringLiteral("authPassphrase")))
        settings.authPassphrase = *phrase;
    const QString websiteKey = QStringLiteral("websiteBaseUrl");
    if (const auto website = read(websiteKey)) {
        if (isWebAddress(*website))
            settings.websiteBaseUrl = *website;
        else
            reportDefaultKept(websiteKey, QStringLiteral("is not an http or https address"));
    }
    if (const auto label = read(QStringLiteral("websiteLabel")))
        settings.websiteLabel = *label;
    const QString clearKey = QStringLiteral("clipboardClearSeconds");
    // A missing key skips the whole block and keeps 30 without a report.
    if (const auto seconds = read(clearKey)) {
        bool whole = false;
        // toInt gives 0 on failure, and 0 is a valid delay, so the flag must decide: "abc" and
        // "1.5" are refused, "0" and "86400" taken, "86401" refused.
        const int value = seconds->toInt(&whole);
        if (whole && value >= 0 && value <= maxClipboardClearSeconds)
            settings.clipboardClearSeconds = value;
        else
            reportDefaultKept(clearKey, QStringLiteral("is not a whole number of seconds from 0 "
                                                       "to %1")
                                            .arg(maxClipboardClearSeconds));
    }
    return settings;
}

} // namespace pendrel::app
