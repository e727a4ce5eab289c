#include "platform/ExePath.h"

#include <unistd.h>

#include <vector>

#include "common/Errors.h"

namespace pelmiro {

std::string ExePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) throw TPelmiroError("Unable to find the program's own path");
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    buffer.resize(buffer.size() * 2);  // the path may have been cut: try again with more room
  }
}

std::string ExeDir() {
  const std::string path = ExePath();
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace pelmiro
