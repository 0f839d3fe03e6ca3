// The pure pieces of pendrel-cli: argument parsing, account matching and
// the list formats.

#include "AccountFormat.h"
#include "AccountMatch.h"
#include "CliError.h"
#include "CliOptions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pendrel;
using namespace pendrel::cli;

namespace {

// Puts the program's name in front, as in a real argument list, so the cases below can begin with
// the command.
ParseResult parse(const QStringList &arguments)
{
    return parseArguments(QStringList{QStringLiteral("pendrel-cli")} + arguments);
}

} // namespace

TEST(CliOptions, ExitStatusOfEachArgumentList)
{
    // The exit code alone does not tell a run from a help request, since both give success; runs
    // says whether there is a command to carry out.
    struct Case {
        QStringList arguments;
        int exitCode;
        bool runs;
    };
    // The rules behind the rows: the command comes first, so "--json list" is refused; an option
    // is accepted only by commands that know it, so --force fails for list and restore; code takes
    // either one query or --all, not both and not neither; an option that needs a value fails
    // without one.
    const Case cases[] = {
        {{}, exitUsage, false},
        {{QStringLiteral("--help")}, exitSuccess, false},
        {{QStringLiteral("frobnicate")}, exitUsage, false},
        {{QStringLiteral("--json"), QStringLiteral("list")}, exitUsage, false},
        {{QStringLiteral("list")}, exitSuccess, true},
        {{QStringLiteral("list"), QStringLiteral("--help")}, exitSuccess, false},
        {{QStringLiteral("list"), QStringLiteral("--bogus")}, exitUsage, false},
        {{QStringLiteral("list"), QStringLiteral("--help-all")}, exitUsage, false},
        {{QStringLiteral("list"), QStringLiteral("-h")}, exitSuccess, false},
        {{QStringLiteral("list"), QStringLiteral("extra")}, exitUsage, false},
        {{QStringLiteral("list"), QStringLiteral("--force")}, exitUsage, false},
        {{QStringLiteral("code")}, exitUsage, false},
        {{QStringLiteral("code"), QStringLiteral("git")}, exitSuccess, true},
        {{QStringLiteral("code"), QStringLiteral("--all")}, exitSuccess, true},
        {{QStringLiteral("code"), QStringLiteral("--all"), QStringLiteral("git")},
         exitUsage,
         false},
        {{QStringLiteral("code"), QStringLiteral("a"), QStringLiteral("b")}, exitUsage, false},
        {{QStringLiteral("add")}, exitUsage, false},
        {{QStringLiteral("add"), QStringLiteral("otpauth://totp/x?secret=A")}, exitSuccess, true},
        {{QStringLiteral("backup")}, exitUsage, false},
        {{QStringLiteral("backup"), QStringLiteral("f"), QStringLiteral("--password-file")},
         exitUsage,
         false},
        {{QStringLiteral("restore"), QStringLiteral("f"), QStringLiteral("--force")},
         exitUsage,
         false},
        {{QStringLiteral("restore"), QStringLiteral("--help")}, exitSuccess, false},
    };
    for (const Case &c : cases) {
        const ParseResult result = parse(c.arguments);
        // Names the failing row by its arguments, since the checks are the same for the whole
        // table.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.invocation.has_value(), c.runs);
        // When nothing is to run there must be something to print, be it help or an error.
        if (!c.runs) {
            EXPECT_FALSE(result.text.isEmpty());
        }
    }
}

TEST(CliOptions, TakesTheArgumentAndOptions)
{
    // Options may stand before the argument, and a value may follow as the next word or after "=".
    // A lone "-" is taken as a value, not as the start of an option.
    const ParseResult backup =
        parse({QStringLiteral("backup"), QStringLiteral("--force"),
               QStringLiteral("--password-file"), QStringLiteral("-"),
               QStringLiteral("--backup-password-file=pw"), QStringLiteral("out.bin")});
    ASSERT_TRUE(backup.invocation);
    EXPECT_EQ(backup.invocation->command, Command::Backup);
    EXPECT_EQ(backup.invocation->argument, QStringLiteral("out.bin"));
    EXPECT_TRUE(backup.invocation->force);
    EXPECT_EQ(backup.invocation->passwordFile, QStringLiteral("-"));
    EXPECT_EQ(backup.invocation->backupPasswordFile, QStringLiteral("pw"));

    // "--" ends the options: a query may start with a dash.
    const ParseResult code = parse({QStringLiteral("code"), QStringLiteral("--next"),
                                    QStringLiteral("--"), QStringLiteral("-dash")});
    ASSERT_TRUE(code.invocation);
    // An option ahead of the "--" still counts.
    EXPECT_TRUE(code.invocation->next);
    EXPECT_EQ(code.invocation->argument, QStringLiteral("-dash"));
}

TEST(CliOptions, EveryCommandIsInTheHelp)
{
    const QString help = parse({QStringLiteral("--help")}).text;
    // Walks the program's own command table, so a command added there without help text fails
    // here. The spaces around the name keep it from matching inside a longer word.
    for (const CommandInfo &info : commandTable()) {
        EXPECT_TRUE(help.contains(QStringLiteral("  %1 ").arg(info.name)))
            << info.name.toStdString();
        const QString own = parse({info.name, QStringLiteral("--help")}).text;
        EXPECT_TRUE(own.startsWith(QStringLiteral("Usage: pendrel-cli %1").arg(info.name)))
            << own.toStdString();
        EXPECT_TRUE(own.contains(QStringLiteral("--password-file")));
    }
}

TEST(AccountMatch, IssuerOrNameInAnyCase)
{
    // The last account has no issuer, so it can be found by name alone; "octocat" answers to
    // "github" through its issuer alone.
    const std::vector<OTPCollectionPtr> accounts{
        OTPCollection::create(
            {.accountName = QStringLiteral("octocat"), .issuerName = QStringLiteral("GitHub")}),
        OTPCollection::create({.accountName = QStringLiteral("ops@example.com"),
                               .issuerName = QStringLiteral("Example Cloud")}),
        OTPCollection::create({.accountName = QStringLiteral("gitlab-user")}),
    };
    // Gives the names in the order of the matches, so the comparisons below check the order too.
    const auto names = [&](const QString &query) {
        QStringList found;
        for (const OTPCollectionPtr &account : matchAccounts(accounts, query))
            found << account->accountName;
        return found;
    };
    EXPECT_EQ(names(QStringLiteral("github")), QStringList{QStringLiteral("octocat")});
    // The query is in both the issuer and the name of this account, yet the account comes up once.
    EXPECT_EQ(names(QStringLiteral("EXAMPLE")), QStringList{QStringLiteral("ops@example.com")});
    // One match by issuer and one by name, in the order of the list.
    EXPECT_EQ(names(QStringLiteral("git")),
              (QStringList{QStringLiteral("octocat"), QStringLiteral("gitlab-user")}));
    EXPECT_TRUE(names(QStringLiteral("nothing")).isEmpty());
}

TEST(AccountFormat, AlignedLinesWithoutSecrets)
{
    // The second account covers the odd cases: no issuer, a counter in place of a period, 8
    // digits, and a name with an escape and a bell character, as in a sequence that sets a
    // terminal's title.
    const std::vector<OTPCollectionPtr> accounts{
        OTPCollection::create({.accountName = QStringLiteral("octocat"),
                               .secretKey = QStringLiteral("JBFHX9CSUMMI2IFV"),
                               .issuerName = QStringLiteral("GitHub")}),
        OTPCollection::create({.otpType = QStringLiteral("hotp"),
                               .accountName = QStringLiteral("me\x1b]0;owned\x07"),
                               .currentCounter = 7,
                               .otpLength = 8,
                               .secretKey = QStringLiteral("GEZDGNBVGY3TQOJQ")}),
    };
    const QStringList lines = formatAccountLines(accounts);
    ASSERT_EQ(lines.size(), 2);
    // The name column is 12 wide, set by the other account's name after its two control characters
    // became one replacement character each. "octocat" has 7, so 5 spaces of padding and 2 between
    // columns follow.
    EXPECT_EQ(lines[0].toStdString(), "GitHub  octocat       totp  6 digits  period 30 s");
    // A name from a restored file cannot send escape sequences to the terminal.
    EXPECT_EQ(lines[1],
              QStringLiteral("-       me\uFFFD]0;owned\uFFFD  hotp  8 digits  counter 7"));

    const QString json = formatAccountJson(accounts);
    // The first 8 characters are enough to catch a secret that is cut short or split into groups
    // of eight.
    EXPECT_FALSE(json.contains(QStringLiteral("JBSWY3DP")));
    EXPECT_FALSE(json.contains(QStringLiteral("GEZDGNBV")));
    // The ordered type keeps the keys as they were written; the plain json type would sort them,
    // and the comparison below could not check their order.
    const auto parsed = nlohmann::ordered_json::parse(json.toStdString());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].dump(),
              R"({"issuer":"GitHub","name":"octocat","type":"totp","digits":6,"period":30,)"
              R"("algorithm":"SHA1"})");
    // A counter-based account carries its counter and leaves the period out, so a reader of the
    // JSON must not expect both keys.
    EXPECT_EQ(parsed[1]["counter"], 7);
    EXPECT_FALSE(parsed[1].contains("period"));
    // No accounts still give a valid JSON document, an empty array, and not empty output.
    EXPECT_EQ(formatAccountJson({}), QStringLiteral("[]\n"));
}
