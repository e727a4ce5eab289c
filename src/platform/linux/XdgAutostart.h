#pragma once

#include <string>

#include "platform/Autostart.h"

namespace pelmiro {

// The autostart value as the desktop session's autostart entry
// <config home>/autostart/MorPelmiro.desktop. The value is a command whose first word is the
// program's path in double quotes; the entry's Exec key holds it escaped as desktop entries
// require, so no character of the path (quote, backslash, $, `, %, line break) can change what
// the session runs. Reading undoes the escaping; an entry too large to be one of ours (over
// 64 KiB) is not read and gives the empty value, as a missing one does.
class TXdgAutostart : public TAutostart {
 public:
  // The config home is $XDG_CONFIG_HOME (an absolute path), else ~/.config, looked up at every use.
  TXdgAutostart() = default;
  explicit TXdgAutostart(std::string configHome);

  std::string EntryPath() const;

  std::string ReadValue() override;
  void WriteValue(const std::string& value) override;
  void DeleteValue() noexcept override;

  // The Exec key's text for a value, and back.
  static std::string ExecFromValue(const std::string& value);
  static std::string ValueFromExec(const std::string& exec);

 private:
  std::string ConfigHome() const;

  std::string config_home_;  // empty: from the environment
};

}  // namespace pelmiro
