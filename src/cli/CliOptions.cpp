/*
 * Turns the argument list into an Invocation, or into a text and an exit status when there is
 * nothing to run. The first argument is looked up in the command table; its entry then decides
 * which options a fresh parser knows and whether one positional argument is wanted. Help and
 * errors return early, so an Invocation comes back only after the options and the number of
 * arguments have been checked. The same table feeds the general help, so a command added there is
 * listed without further work.
 */
#include "CliOptions.h"

#include "CliError.h"

#include <QCommandLineParser>

namespace pendrel::cli {

namespace {

const QString programName = QStringLiteral("pendrel-cli");

// The option objects here are used twice: addOptions() registers them and parseArguments() asks
// for them, so a name is spelled in one place. The third string names a value and thereby makes
// the option take one; options without it are plain flags.
const QCommandLineOption passwordFileOption(
    QStringLiteral("password-file"),
    QStringLiteral("Read the app password from the first line of <file> (- for standard input) "
                   "instead of asking on the terminal."),
    QStringLiteral("file"));
const QCommandLineOption backupPasswordFileOption(
    QStringLiteral("backup-password-file"),
    QStringLiteral("Read the backup password from the first line of <file> (- for standard "
                   "input; after the app password's line when both are -)."),
    QStringLiteral("file"));
const QCommandLineOption jsonOption(QStringLiteral("json"),
                                    QStringLiteral("Print a JSON array instead of text."));
const QCommandLineOption allOption(QStringLiteral("all"),
                                   QStringLiteral("Print the code of every account (no QUERY); "
                                                  "counter-based accounts are left as they are."));
const QCommandLineOption
    nextOption(QStringLiteral("next"),
               QStringLiteral("Print the code of the next period (time-based)."));
const QCommandLineOption forceOption(QStringLiteral("force"),
                                     QStringLiteral("Replace FILE when it exists."));

// The pointer leads into the static table and stays valid until the process ends; it is null for
// an unknown name. Case counts, so "List" is not found.
const CommandInfo *findCommand(const QString &name)
{
    for (const CommandInfo &info : commandTable())
        if (info.name == name)
            return &info;
    return nullptr;
}

QString generalHelp()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [options] [ARGUMENT]\n"
                                  "Pendrel's accounts from the command line.\n\nCommands:\n")
                       .arg(programName);
    // The negative width pads the name on the right to eight characters. "add" gets five spaces
    // and "restore" one, so each summary starts at offset 11; a name longer than eight would push
    // its own summary out of line.
    for (const CommandInfo &info : commandTable())
        text += QStringLiteral("  %1 %2\n").arg(info.name, -8).arg(info.summary);
    text += QStringLiteral("\nRun '%1 COMMAND --help' for a command's options.\n").arg(programName);
    return text;
}

// A command gets only the options it acts on, so the parser itself refuses the rest: "list
// --force" fails as an unknown option. A new command needs its own case here as well as its row in
// the table.
void addOptions(QCommandLineParser &parser, const CommandInfo &info)
{
    parser.addOption(passwordFileOption);
    switch (info.command) {
    case Command::List:
        parser.addOption(jsonOption);
        break;
    case Command::Code:
        parser.addOption(allOption);
        parser.addOption(nextOption);
        // The brackets show that --all does without a QUERY. Positional arguments are declared for
        // the help text alone; the parser does not enforce them, so parseArguments() counts them.
        parser.addPositionalArgument(
            QStringLiteral("QUERY"),
            QStringLiteral("Part of the issuer or account name (any case) of one account."),
            QStringLiteral("[QUERY]"));
        break;
    case Command::Add:
        parser.addPositionalArgument(QStringLiteral("URI"),
                                     QStringLiteral("An otpauth:// link, quoted for the shell."));
        break;
    case Command::Backup:
        parser.addOption(backupPasswordFileOption);
        parser.addOption(forceOption);
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("The backup file to write."));
        break;
    case Command::Restore:
        parser.addOption(backupPasswordFileOption);
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("The backup file to read."));
        break;
    }
}

// The parser's help, with the usage line naming the command.
QString commandHelp(const QCommandLineParser &parser, const CommandInfo &info)
{
    // The parser knows nothing of the command name, so its first line is swapped for one such as
    // "Usage: pendrel-cli backup [options] FILE". The rest is taken from the line break on, which
    // keeps that break.
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    QString usage = QStringLiteral("Usage: %1 %2 [options]").arg(programName, info.name);
    if (!info.argument.isEmpty())
        usage += QLatin1Char(' ') + info.argument;
    return usage + text.mid(lineEnd);
}

// The status is exitUsage in each case; without a command the hint points to the general help. The
// message may quote what the user typed, and the single arg() call below keeps a "%3" in it from
// being filled in.
ParseResult usageError(const QString &message, const QString &command = {})
{
    const QString hint =
        command.isEmpty()
            ? QStringLiteral("Run '%1 --help' for the commands.").arg(programName)
            : QStringLiteral("Run '%1 %2 --help' for its options.").arg(programName, command);
    return {std::nullopt, exitUsage,
            QStringLiteral("%1: %2\n%3\n").arg(programName, message, hint)};
}

} // namespace

const std::vector<CommandInfo> &commandTable()
{
    // Built on the first call and kept, so references and pointers into it stay valid. An empty
    // argument text also has an effect on parsing: parseArguments() then accepts no positional
    // argument.
    static const std::vector<CommandInfo> table{
        {Command::List, QStringLiteral("list"), QString(),
         QStringLiteral("List the accounts (never their secrets).")},
        {Command::Code, QStringLiteral("code"), QStringLiteral("QUERY"),
         QStringLiteral("Print the current code of the account matching QUERY.")},
        {Command::Add, QStringLiteral("add"), QStringLiteral("URI"),
         QStringLiteral("Add the account of an otpauth:// link.")},
        {Command::Backup, QStringLiteral("backup"), QStringLiteral("FILE"),
         QStringLiteral("Write every account to an encrypted backup file.")},
        {Command::Restore, QStringLiteral("restore"), QStringLiteral("FILE"),
         QStringLiteral("Add the new accounts of a backup file.")},
    };
    return table;
}

ParseResult parseArguments(const QStringList &arguments)
{
    // With the program name alone the user gets the same text as for --help, but as a usage error.
    if (arguments.size() < 2)
        return {std::nullopt, exitUsage, generalHelp()};
    const QString &first = arguments.at(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help"))
        return {std::nullopt, exitSuccess, generalHelp()};
    const CommandInfo *info = findCommand(first);
    if (!info) {
        if (first.startsWith(QLatin1Char('-')))
            return usageError(
                QStringLiteral("Give the command before its options: '%1'.").arg(first));
        return usageError(QStringLiteral("Unknown command '%1'.").arg(first));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(info->summary);
    // Not addHelpOption(): its --help-all shows Qt's own options, which a
    // command does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    parser.addOption(helpOption);
    addOptions(parser, *info);
    // The command's own arguments, behind the program name the parser skips.
    QStringList rest = arguments.mid(2);
    // parse() skips the first entry as the program name. Without this line "code mail" would lose
    // "mail" and report a missing QUERY.
    rest.prepend(arguments.at(0));
    // Unlike process(), parse() returns false on a bad option instead of ending the process.
    if (!parser.parse(rest))
        return usageError(parser.errorText(), info->name);
    // Tested before the arguments are counted, so "backup --help" works without a FILE. An unknown
    // option beside --help is still an error, as parsing has failed by then.
    if (parser.isSet(helpOption))
        return {std::nullopt, exitSuccess, commandHelp(parser, *info)};

    Invocation invocation;
    invocation.command = info->command;
    // Without the option value() is empty, which stands for asking on the terminal.
    invocation.passwordFile = parser.value(passwordFileOption);
    // The command is tested first here and in the lines below because Qt prints a warning when
    // asked about an option that was not added to the parser.
    if (info->command == Command::Backup || info->command == Command::Restore)
        invocation.backupPasswordFile = parser.value(backupPasswordFileOption);
    invocation.json = info->command == Command::List && parser.isSet(jsonOption);
    invocation.all = info->command == Command::Code && parser.isSet(allOption);
    invocation.next = info->command == Command::Code && parser.isSet(nextOption);
    invocation.force = info->command == Command::Backup && parser.isSet(forceOption);

    const QStringList positional = parser.positionalArguments();
    // --all takes the place of QUERY, so the argument is then not just optional but refused.
    const bool wantsArgument = !info->argument.isEmpty() && !invocation.all;
    if (wantsArgument && positional.isEmpty())
        return usageError(QStringLiteral("Missing %1.").arg(info->argument), info->name);
    // The limit is also the index of the first argument too many. "code a b" has limit 1 and names
    // 'b'; "code --all a" has limit 0 and names 'a'.
    if (positional.size() > (wantsArgument ? 1 : 0))
        return usageError(
            QStringLiteral("Unexpected argument '%1'.").arg(positional.at(wantsArgument ? 1 : 0)),
            info->name);
    if (wantsArgument)
        invocation.argument = positional.first();
    return {invocation, exitSuccess, QString()};
}

} // namespace pendrel::cli
