/*
 * Counts the entries of /proc/self/task, one for each thread of this process, and returns -1 when
 * that folder cannot be opened.
 */
#include "ProcessThreads.h"

#include <filesystem>
#include <system_error>

namespace pelmiro::test {

int ProcessThreadCount() {
  std::error_code error;
  std::filesystem::directory_iterator task("/proc/self/task", error);
  if (error) return -1;
  int count = 0;
  for (const auto& entry : task) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace pelmiro::test
