/*
 * Checks how AppSettings is built from stored text and written back. fromStored asks a lookup
 * function for values by key; a missing value keeps its default silently, while a stored one that
 * breaks its rule keeps the default and logs one line. readFrom supplies that lookup from a map
 * and gathers the log, so the tests can compare both outcomes. userValues gives the pairs to
 * store, and reading them again must yield the same choices.
 */
#include "common/Diagnostics.h"
#include "config/AppSettings.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

using namespace pendrel;

namespace {

// Reads settings from a fixed map and collects what was logged meanwhile.
struct Read {
    AppSettings settings;
    QStringList log;
};

Read readFrom(const std::map<QString, QString> &file)
{
    Read read;
    const DiagnosticSink previous = setDiagnosticSink(
        [&read](DiagnosticStream, const QString &line) { read.log.append(line); });
    // nullopt stands for a key that is not stored, which is different from a stored empty string:
    // the latter is judged as a value and may be refused.
    read.settings = AppSettings::fromStored([&file](const QString &key) -> std::optional<QString> {
        const auto found = file.find(key);
        return found == file.end() ? std::nullopt : std::optional(found->second);
    });
    // The sink writes into the local read, so the previous one is put back before the function
    // returns; a sink left behind would refer to a dead object.
    setDiagnosticSink(previous);
    return read;
}

} // namespace

TEST(AppSettings, MissingValuesKeepTheirDefaultsAndStoredOnesAreTaken)
{
    const Read defaults = readFrom({});
    // Compared with a default-built AppSettings, so the test survives a change of the defaults.
    EXPECT_EQ(defaults.settings.websiteBaseUrl, AppSettings{}.websiteBaseUrl);
    EXPECT_EQ(defaults.settings.authPassphrase, AppSettings{}.authPassphrase);
    EXPECT_TRUE(defaults.log.isEmpty());

    const Read stored =
        readFrom({{QStringLiteral("authPassphrase"), QStringLiteral("phrase")},
                  {QStringLiteral("websiteBaseUrl"), QStringLiteral("http://x.test")},
                  {QStringLiteral("websiteLabel"), QStringLiteral("x.test")}});
    EXPECT_EQ(stored.settings.authPassphrase, QStringLiteral("phrase"));
    EXPECT_EQ(stored.settings.websiteBaseUrl, QStringLiteral("http://x.test"));
    EXPECT_EQ(stored.settings.websiteLabel, QStringLiteral("x.test"));
    EXPECT_TRUE(stored.log.isEmpty());
}

TEST(AppSettings, OnlyWebAddressesReachTheSystemOpener)
{
    const char *refused[] = {
        "javascript:alert(1)",
        "file:///etc/passwd",
        "smb://server/share",
        "ftp://x.test",
        "https://",
        "not a url",
        "",
    };
    for (const char *url : refused) {
        SCOPED_TRACE(url);
        const Read read = readFrom({{QStringLiteral("websiteBaseUrl"), QString::fromUtf8(url)}});
        EXPECT_EQ(read.settings.websiteBaseUrl, AppSettings{}.websiteBaseUrl);
        ASSERT_EQ(read.log.size(), 1);
        EXPECT_TRUE(read.log.front().contains(QStringLiteral("websiteBaseUrl")));
    }
    // The scheme is matched without regard to case, and the address is kept as it was stored, not
    // normalised.
    EXPECT_EQ(
        readFrom({{QStringLiteral("websiteBaseUrl"), QStringLiteral("HTTPS://Site.test/path")}})
            .settings.websiteBaseUrl,
        QStringLiteral("HTTPS://Site.test/path"));
}

TEST(AppSettings, OverlongValuesKeepTheDefaultAndStayOutOfTheLog)
{
    // One character over the limit is refused, exactly the limit is taken, and so the single log
    // line belongs to the passphrase. Its value must not show up there.
    const QString longPhrase(AppSettings::maxValueLength + 1, QLatin1Char('p'));
    const Read read = readFrom(
        {{QStringLiteral("authPassphrase"), longPhrase},
         {QStringLiteral("websiteLabel"), QString(AppSettings::maxValueLength, QLatin1Char('l'))}});
    EXPECT_EQ(read.settings.authPassphrase, AppSettings{}.authPassphrase);
    EXPECT_EQ(read.settings.websiteLabel.size(), AppSettings::maxValueLength);
    ASSERT_EQ(read.log.size(), 1);
    EXPECT_FALSE(read.log.front().contains(QStringLiteral("pppp")));
}

TEST(AppSettings, TheClipboardDelayIsAWholeNumberOfSecondsUpToADay)
{
    EXPECT_EQ(readFrom({}).settings.clipboardClearSeconds, 30);
    // The range ends at 24 * 3600 = 86400, and 0 is a valid choice, not a missing value.
    // 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to 32 bits before the range check.
    const struct {
        const char *stored;
        int expected;
        bool logged;
    } cases[] = {
        {"0", 0, false},
        {"2", 2, false},
        {"86400", 86400, false},
        {"-1", 30, true},
        {"86401", 30, true},
        {"4294967297", 30, true},
        {"99999999999999999999", 30, true},
        {"1.5", 30, true},
        {"1e3", 30, true},
        {"ten", 30, true},
        {"", 30, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const Read read =
            readFrom({{QStringLiteral("clipboardClearSeconds"), QString::fromLatin1(c.stored)}});
        EXPECT_EQ(read.settings.clipboardClearSeconds, c.expected);
        ASSERT_EQ(read.log.size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(read.log.front().contains(QStringLiteral("clipboardClearSeconds")));
        }
    }
}

TEST(AppSettings, TheAutoLockTimeIsAWholeNumberOfMinutesUpToADay)
{
    EXPECT_EQ(readFrom({}).settings.autoLockMinutes, 5);
    // 1440 is 24 * 60, the last value taken; 1441 falls back to 5.
    const struct {
        const char *stored;
        int expected;
        bool logged;
    } cases[] = {
        {"0", 0, false}, {"1", 1, false},  {"1440", 1440, false}, {"1441", 5, true},
        {"-5", 5, true}, {"2.5", 5, true}, {"soon", 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const Read read =
            readFrom({{QStringLiteral("autoLockMinutes"), QString::fromLatin1(c.stored)}});
        EXPECT_EQ(read.settings.autoLockMinutes, c.expected);
        ASSERT_EQ(read.log.size(), c.logged ? 1 : 0);
    }
}

TEST(AppSettings, TheThemeIsOneOfThreeNamesAndRoundTrips)
{
    EXPECT_EQ(readFrom({}).settings.theme, AppSettings::Theme::System);
    for (const auto theme :
         {AppSettings::Theme::System, AppSettings::Theme::Light, AppSettings::Theme::Dark}) {
        AppSettings chosen;
        chosen.theme = theme;
        // Neither number is a default (5 and 30), so both must really travel through the stored
        // text.
        chosen.autoLockMinutes = 0;
        chosen.clipboardClearSeconds = 12;
        std::map<QString, QString> file;
        for (const auto &[key, value] : chosen.userValues())
            file[key] = value;
        const Read read = readFrom(file);
        EXPECT_EQ(read.settings.theme, theme);
        EXPECT_EQ(read.settings.autoLockMinutes, 0);
        EXPECT_EQ(read.settings.clipboardClearSeconds, 12);
        EXPECT_TRUE(read.log.isEmpty());
    }
    // Names are matched exactly: "Dark" with a capital is refused although there is a dark theme.
    for (const char *name : {"Dark", "night", ""}) {
        SCOPED_TRACE(name);
        const Read read = readFrom({{QStringLiteral("theme"), QString::fromLatin1(name)}});
        EXPECT_EQ(read.settings.theme, AppSettings::Theme::System);
        ASSERT_EQ(read.log.size(), 1);
        EXPECT_TRUE(read.log.front().contains(QStringLiteral("theme")));
    }
}
