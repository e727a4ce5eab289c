#pragma once

#include <QString>

namespace pelmiro {

// With PELMIRO_TRACE set to a non-empty value, the program writes each change of its window and
// tray state, each message box it shows ("box: " and its text), each activation and its ending
// to standard error, one UTF-8 line each, so that a run on a real desktop can be followed from
// outside. Without it, nothing is written.
void Trace(const QString& line);

// Whether Trace writes anything: a line that costs work to make is made only then.
bool Tracing();

}  // namespace pelmiro
