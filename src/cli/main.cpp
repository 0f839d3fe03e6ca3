// pendrel-cli: Pendrel's accounts from the command line. The work is in
// pendrel_cli_lib; this sets up the process as the app does, so both find
// the same files.

#include "Commands.h"
#include "common/CoreDumps.h"
#include "common/Diagnostics.h"
#include "config/UserFolders.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char *argv[])
{
    pendrel::disableCoreDumps();
    QCoreApplication application(argc, argv);
    pendrel::setApplicationNames();

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Standard output holds the command's output alone.
    pendrel::setDiagnosticSink(
        [&err](pendrel::DiagnosticStream, const QString &line) { err << line << Qt::endl; });
    const int status = pendrel::cli::runCli(QCoreApplication::arguments(), {out, err});
    pendrel::setDiagnosticSink({});
    return status;
}
