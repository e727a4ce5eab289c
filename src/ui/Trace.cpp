#include "ui/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace pelmiro {

void Trace(const QString& line) {
  static const bool on = [] {
    const char* value = std::getenv("PELMIRO_TRACE");
    return value && value[0] != '\0';
  }();
  if (!on) return;
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace pelmiro
