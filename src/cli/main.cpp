// pendrel-cli: Pendrel's accounts from the command line. The work is in
// pendrel_cli_lib; this sets up the process as the app does, so both find
// the same files.

#include "Commands.h"
#include "common/Diagnostics.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <sys/resource.h>

namespace {

// The process holds secrets (codes, keys, passwords): never write them to a
// core file.
void disableCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#ifdef Q_OS_LINUX
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    disableCoreDumps();
    QCoreApplication application(argc, argv);
    // The app's names: QStandardPaths then gives the app's folders.
    QCoreApplication::setApplicationName(QStringLiteral("Pendrel"));
    QCoreApplication::setOrganizationName(QString());

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Standard output holds the command's output alone.
    pendrel::setDiagnosticSink(
        [&err](pendrel::DiagnosticStream, const QString &line) { err << line << Qt::endl; });
    const int status = pendrel::cli::runCli(QCoreApplication::arguments(), {out, err});
    pendrel::setDiagnosticSink({});
    return status;
}
