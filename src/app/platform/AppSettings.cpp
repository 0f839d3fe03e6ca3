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

} // namespace

AppSettings
AppSettings::fromStored(const std::function<std::optional<QString>(const QString &key)> &stored)
{
    AppSettings settings;
    const auto take = [&stored](const QString &key, QString &target,
                                const std::function<bool(const QString &)> &acceptable) {
        const std::optional<QString> value = stored(key);
        if (!value)
            return;
        // The value itself stays out of the log: it may be a pass phrase.
        if (value->size() > maxValueLength) {
            diagnostic(QStringLiteral("The setting %1 is longer than %2 characters; using its "
                                      "default.")
                           .arg(key)
                           .arg(maxValueLength));
            return;
        }
        if (acceptable && !acceptable(*value)) {
            diagnostic(QStringLiteral("The setting %1 is not an http or https address; using its "
                                      "default.")
                           .arg(key));
            return;
        }
        target = *value;
    };
    take(QStringLiteral("authPassphrase"), settings.authPassphrase, nullptr);
    take(QStringLiteral("websiteBaseUrl"), settings.websiteBaseUrl, isWebAddress);
    take(QStringLiteral("websiteLabel"), settings.websiteLabel, nullptr);
    return settings;
}

} // namespace pendrel::app
