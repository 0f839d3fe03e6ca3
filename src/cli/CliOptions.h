#pragma once
// The command table of pendrel-cli and the parsing of its arguments into one
// invocation, with QCommandLineParser for each command's options. Parsing
// never exits the process: help and usage errors come back as text and an
// exit status.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pendrel::cli {

enum class Command { List, Code, Add, Backup, Restore };

struct CommandInfo {
    Command command;
    QString name;
    // The positional argument as the usage line shows it ("QUERY", "[QUERY]"); empty for none.
    QString argument;
    QString summary;
};

// Every command, in the order the help lists them.
const std::vector<CommandInfo> &commandTable();

struct Invocation {
    Command command = Command::List;
    // QUERY, URI or FILE; empty when the command takes none.
    QString argument;
    bool json = false;
    bool all = false;
    bool next = false;
    bool force = false;
    // Empty: ask on the terminal. "-": standard input.
    QString passwordFile;
    QString backupPasswordFile;
};

struct ParseResult {
    // Set when the arguments ask for work; otherwise `text` goes to standard
    // output (help, exit status 0) or standard error (usage error, 2).
    std::optional<Invocation> invocation;
    int exitCode = 0;
    QString text;
};

// `arguments` as QCoreApplication::arguments() gives them, program name first.
ParseResult parseArguments(const QStringList &arguments);

} // namespace pendrel::cli
