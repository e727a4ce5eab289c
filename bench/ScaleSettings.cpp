// Writes a pelmi.ini of many domains for the scale benchmark (bench/scale_start.py), through the
// program's own settings store, so that the file is one the program wrote:
//   pelmiro_scale_settings <folder> <domains> [address]
// The domains are domain<i>.example; the address (default none) is stored as the one last
// confirmed, so that a program watching that address starts no update run.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "MemoryAutostart.h"
#include "common/IpText.h"
#include "settings/SettingsHandler.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <folder> <domains> [address]\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const long count = std::strtol(argv[2], nullptr, 10);
  if (count < 0 || count > 100000) {
    std::fprintf(stderr, "%s: between 0 and 100000 domains\n", argv[0]);
    return 2;
  }
  try {
    pelmiro::test::TMemoryAutostart autostart;
    pelmiro::TSettingsHandler store(folder, folder + "pelmiro", autostart);
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    for (long i = 0; i < count; ++i) {
      names.push_back("domain" + std::to_string(i) + ".example");
      passwords.push_back("password-" + std::to_string(100000 + i));
    }
    store.ReplaceEntries(std::move(names), std::move(passwords));
    store.PrevIpAddr = argc == 4 ? pelmiro::TextToIpAddr(argv[3]) : -1;
    store.Save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
