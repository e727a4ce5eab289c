/*
 * Writes each trace line to standard error, flushed at once, only while tracing is on.
 */
#include "ui/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace pelmiro {

bool Tracing() {
  // Read once, on the first call: later changes to PELMIRO_TRACE go unseen.
  static const bool kOn = [] {
    const char* value = std::getenv("PELMIRO_TRACE");
    return value && value[0] != '\0';
  }();
  return kOn;
}

void Trace(const QString& line) {
  if (!Tracing()) return;
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace pelmiro
