/*
 * Decides from the first argument alone whether the start only prints text: it returns the version
 * or the usage text, ending in a newline, and returns nothing when the program should start as
 * usual.
 */
#include "app/CommandLine.h"

#include "BuildConfig.h"

namespace pelmiro {

std::optional<std::string> InfoRequested(const std::vector<std::string>& args) {
  // With no arguments the program starts as usual.
  if (args.empty()) return std::nullopt;
  // Only the first argument is looked at, so "pelmiro -u --version" starts the program instead of
  // printing the version.
  if (args.front() == "--version") return std::string("Pelmiro ") + build::Version + "\n";
  // Any other first argument, `-u` included, falls through to a normal start.
  if (args.front() != "--help") return std::nullopt;
  return std::string(
      "Usage: pelmiro [-u]\n"
      "       pelmiro --help | --version\n"
      "\n"
      "Qinsor Pelmiro keeps a dynamic-DNS service told of this machine's public IPv4\n"
      "address. It runs once per desktop session and lives in the notification area.\n"
      "\n"
      "  -u         update every domain 800 ms after the window first shows\n"
      "  --help     print this help and exit\n"
      "  --version  print the version and exit\n"
      "\n"
      "Files, beside the program when its user can write to the program's folder and it\n"
      "is not installed with its menu entry, otherwise in $XDG_CONFIG_HOME/pelmiro (by\n"
      "default ~/.config/pelmiro):\n"
      "  pelmi.ini       the settings; passwords are scrambled, not encrypted\n"
      "  pelmi.patterns  texts that pick the public address among the local ones\n"
      "  pelmi.conf      settings of an earlier version, imported once, then deleted\n"
      "The autostart entry is $XDG_CONFIG_HOME/autostart/MorPelmiro.desktop.\n");
}

}  // namespace pelmiro
