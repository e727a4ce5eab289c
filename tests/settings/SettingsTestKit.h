#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "platform/linux/XdgAutostart.h"
#include "settings/DomainRecord.h"
#include "settings/SettingsHandler.h"

namespace pelmiro::test {

// A settings folder and an autostart folder of the test's own, and stores bound to them.
class SettingsTest : public ::testing::Test {
 protected:
  static constexpr const char* kExe = "/opt/pelmiro/bin/pelmiro";

  std::unique_ptr<TSettingsHandler> MakeStore(const std::string& exe = kExe) {
    return std::make_unique<TSettingsHandler>(dir.Path(), exe, autostart);
  }

  std::string IniPath() const { return dir.File("pelmi.ini"); }
  std::string ConfPath() const { return dir.File("pelmi.conf"); }
  std::string EntryPath() const { return autostart.EntryPath(); }
  std::string IniText() const { return ReadFileBytes(IniPath()); }

  TScratchDir dir;
  TXdgAutostart autostart{dir.Path() + "config"};
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The decoded record of a "Data=..." line.
inline std::string DataBytes(const std::string& line) {
  const std::string digits = line.substr(line.find('=') + 1);
  return HexDecode(digits, kRecordSize);
}

// A record as a file holds it: the password scrambled with `key`.
inline std::string RawRecord(const std::string& name, std::string password,
                             std::string key = "0123456789abcdef") {
  TSettingsHandler::Scramble(password, key, false);
  return EncodeRecord({name, password, key});
}

// A legacy file: header, then the records' bytes as given.
inline std::string LegacyBytes(std::int32_t prev, unsigned char notify, unsigned char tray,
                               std::int32_t count, const std::string& records) {
  std::string bytes;
  auto put32 = [&](std::int32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    }
  };
  put32(prev);
  bytes += static_cast<char>(notify);
  bytes += static_cast<char>(tray);
  put32(count);
  return bytes + records;
}

}  // namespace pelmiro::test
