/*
 * Turns stored texts into checked settings and the user's settings back into texts. fromStored
 * starts from the defaults and passes each stored text through a length check, then through the
 * check its setting needs; a text that fails is reported and leaves the default in place, so one
 * bad entry does not affect the others. userValues goes the other way with the same keys and theme
 * names, so what it gives can be read back.
 */
#include "config/AppSettings.h"

#include "common/Diagnostics.h"

#include <QUrl>

namespace pendrel {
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

// The whole number stored under `key` when it lies in 0..max.
std::optional<int> readWholeNumber(const QString &key, const std::optional<QString> &text, int max,
                                   const QString &unit)
{
    // A setting that is not stored keeps its default without a report.
    if (!text)
        return std::nullopt;
    bool whole = false;
    const int value = text->toInt(&whole);
    // toInt clears the flag for an empty text, for "30.5" and for a number too large for int. Both
    // bounds are allowed: with a max of 1440, "0" and "1440" pass and "1441" is reported.
    if (whole && value >= 0 && value <= max)
        return value;
    reportDefaultKept(
        key, QStringLiteral("is not a whole number of %1 from 0 to %2").arg(unit).arg(max));
    return std::nullopt;
}

// Shared by userValues and fromStored, so the names written and read cannot drift apart.
const QString clipboardKey = QStringLiteral("clipboardClearSeconds");
const QString autoLockKey = QStringLiteral("autoLockMinutes");
const QString themeKey = QStringLiteral("theme");

} // namespace

QString AppSettings::themeName(Theme theme)
{
    switch (theme) {
    case Theme::Light:
        return QStringLiteral("light");
    case Theme::Dark:
        return QStringLiteral("dark");
    case Theme::System:
        break;
    }
    return QStringLiteral("system");
}

// Searches by themeName, so the two always agree on the spelling. The comparison is
// case-sensitive: "dark" is found, "Dark" gives none. A new theme must be added to this list as
// well as to the switch.
std::optional<AppSettings::Theme> AppSettings::themeNamed(const QString &name)
{
    for (const Theme theme : {Theme::System, Theme::Light, Theme::Dark}) {
        if (name == themeName(theme))
            return theme;
    }
    return std::nullopt;
}

QList<QPair<QString, QString>> AppSettings::userValues() const
{
    return {
        {autoLockKey, QString::number(autoLockMinutes)},
        {clipboardKey, QString::number(clipboardClearSeconds)},
        {themeKey, themeName(theme)},
    };
}

AppSettings
AppSettings::fromStored(const std::function<std::optional<QString>(const QString &key)> &stored)
{
    // The stored text under `key` unless it is overlong. The value itself
    // stays out of the log: it may be a pass phrase.
    const auto read = [&stored](const QString &key) -> std::optional<QString> {
        std::optional<QString> value = stored(key);
        if (value && value->size() > maxValueLength) {
            reportDefaultKept(key,
                              QStringLiteral("is longer than %1 characters").arg(maxValueLength));
            return std::nullopt;
        }
        return value;
    };

    AppSettings settings;
    // Taken as stored, even when empty; only the length is checked.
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
    // An overlong text was already reported by read and arrives here as none, on which
    // readWholeNumber stays silent, so a setting is reported only once.
    if (const auto seconds = readWholeNumber(clipboardKey, read(clipboardKey),
                                             maxClipboardClearSeconds, QStringLiteral("seconds")))
        settings.clipboardClearSeconds = *seconds;
    if (const auto minutes = readWholeNumber(autoLockKey, read(autoLockKey), maxAutoLockMinutes,
                                             QStringLiteral("minutes")))
        settings.autoLockMinutes = *minutes;
    if (const auto name = read(themeKey)) {
        if (const auto theme = themeNamed(*name))
            settings.theme = *theme;
        else
            reportDefaultKept(themeKey, QStringLiteral("is not one of system, light, dark"));
    }
    return settings;
}

} // namespace pendrel
