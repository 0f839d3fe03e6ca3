#pragma once
// The program's one way of writing to the console. A diagnostic is one plain
// line: no level, no time stamp. It must never carry a secret, a password or
// a code.

#include <QString>
#include <functional>

namespace pendrel {

enum class DiagnosticStream { Output, Error };

using DiagnosticSink = std::function<void(DiagnosticStream stream, const QString &line)>;

// Writes the line to the chosen standard stream and flushes it, so lines keep
// their order with anything else the process prints.
void diagnostic(const QString &line, DiagnosticStream stream = DiagnosticStream::Output);

// Sends every later diagnostic to the sink instead; an empty sink restores the
// standard streams. Returns the sink it replaced (empty for the standard streams).
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

} // namespace pendrel
