#include "monitor/AddressFinder.h"

#include <algorithm>
#include <fstream>

namespace pelmiro {

std::string FindLocalAddress(TLocalAddresses& local, const std::vector<std::string>& patterns) {
  const std::vector<std::string> addresses = local.List();
  for (const std::string& address : addresses) {
    for (const std::string& pattern : patterns) {
      if (!pattern.empty() && address.find(pattern) != std::string::npos) return address;
    }
  }
  return {};
}

std::vector<std::string> ReadAddressPatterns(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::string> patterns;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool blank = std::all_of(line.begin(), line.end(), [](char c) {
      return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
    });
    if (blank || line.front() == '#') continue;
    patterns.push_back(line);
  }
  // A read that failed part-way (a folder, an I/O error) counts as no file at all.
  if (in.bad()) return {};
  return patterns;
}

}  // namespace pelmiro
