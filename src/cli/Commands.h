#pragma once
// The commands of pendrel-cli. Each writes its result to `out` and warnings
// to `err`, and throws CliError for a failure the user can act on.

#include "CliOptions.h"

#include <QTextStream>

namespace pendrel::cli {

struct Console {
    QTextStream &out;
    QTextStream &err;
};

void runList(const Invocation &invocation, Console console);
void runCode(const Invocation &invocation, Console console);
void runAdd(const Invocation &invocation, Console console);
void runBackup(const Invocation &invocation, Console console);
void runRestore(const Invocation &invocation, Console console);

// Parses the arguments and runs the command; returns the exit status.
int runCli(const QStringList &arguments, Console console);

} // namespace pendrel::cli
