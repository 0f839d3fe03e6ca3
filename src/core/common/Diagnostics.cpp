/*
 * Passes each line to the current sink or, when none is set, to stdout or stderr as UTF-8. The
 * mutex guards only the sink variable, not the writing.
 */
#include "common/Diagnostics.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace pendrel {

namespace {

std::mutex sinkMutex;
DiagnosticSink currentSink;

void writeLine(DiagnosticStream stream, const QString &line)
{
    FILE *file = stream == DiagnosticStream::Error ? stderr : stdout;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    std::fflush(file);
}

} // namespace

void diagnostic(const QString &line, DiagnosticStream stream)
{
    // A copy, so that a sink replaced meanwhile by another thread stays alive for this call; it
    // may thus still get a line after setDiagnosticSink has returned.
    DiagnosticSink sink;
    {
        const std::lock_guard<std::mutex> lock(sinkMutex);
        sink = currentSink;
    }
    // Called outside the lock: a sink may itself write a diagnostic.
    if (sink)
        sink(stream, line);
    else
        writeLine(stream, line);
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink)
{
    const std::lock_guard<std::mutex> lock(sinkMutex);
    return std::exchange(currentSink, std::move(sink));
}

} // namespace pendrel
