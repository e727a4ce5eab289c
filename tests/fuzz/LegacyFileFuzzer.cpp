// pelmi.conf from outside: imported, then the pelmi.ini that the import wrote is loaded again.
// A file too short for its 10-byte header is refused and stays. Any other import must take
// exactly what a plain reading of the layout finds (the header values, no more records than the
// file has bytes for, at most 16 characters a field), delete the legacy file, and write a
// pelmi.ini that gives the same settings back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzKit.h"
#include "common/Errors.h"
#include "platform/Autostart.h"
#include "settings/DomainRecord.h"
#include "settings/SettingsHandler.h"

namespace pelmiro::fuzz {
namespace {

constexpr std::size_t kHeaderSize = 10;

class TNoAutostart : public TAutostart {
 public:
  std::string ReadValue() override { return {}; }
  void WriteValue(const std::string&) override {}
  void DeleteValue() noexcept override {}
};

std::int32_t Int32At(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

struct TExpected {
  std::int32_t prevIpAddr = 0;  // what the store holds straight after construction
  bool notifyOnChange = false;
  bool showNotifiesInTray = false;
  std::vector<std::string> names;
  std::vector<std::string> passwords;
};

// The layout read the plain way: the header, then N records of 51 bytes while the file has a
// byte left for one. (Only for a file that holds a whole header.)
TExpected ReadPlainly(std::string_view file) {
  TExpected expected;
  expected.prevIpAddr = Int32At(file, 0);
  expected.notifyOnChange = file[4] != 0;
  expected.showNotifiesInTray = file[5] != 0;
  const std::int64_t count = Int32At(file, 6);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::size_t at = kHeaderSize + static_cast<std::size_t>(i) * kRecordSize;
    if (at >= file.size()) break;
    const std::string_view record = file.substr(at, kRecordSize);
    std::string password = ReferenceField(record, 1);
    std::string key = ReferenceField(record, 2);
    TSettingsHandler::Scramble(password, key, true);
    expected.names.push_back(ReferenceField(record, 0));
    expected.passwords.push_back(password);
  }
  return expected;
}

void CheckStore(const TSettingsHandler& settings, const TExpected& expected, const char* when) {
  const std::string where = std::string(" (") + when + ")";
  FUZZ_CHECK(settings.PrevIpAddr == expected.prevIpAddr,
             std::to_string(settings.PrevIpAddr) + where);
  FUZZ_CHECK(settings.NotifyOnChange == expected.notifyOnChange, "NotifyOnChange" + where);
  FUZZ_CHECK(settings.ShowNotifiesInTray == expected.showNotifiesInTray,
             "ShowNotifiesInTray" + where);
  FUZZ_CHECK(!settings.ModemRouter, "ModemRouter" + where);
  FUZZ_CHECK(settings.Keys.empty(), "keys left" + where);
  FUZZ_CHECK(settings.Domains.size() == expected.names.size(),
             std::to_string(settings.Domains.size()) + " records, expected " +
                 std::to_string(expected.names.size()) + where);
  FUZZ_CHECK(settings.Passwords.size() == expected.passwords.size(), "passwords" + where);
  for (std::size_t i = 0; i < expected.names.size(); ++i) {
    FUZZ_CHECK(settings.Domains[i] == expected.names[i],
               "name " + std::to_string(i) + ": " + Printable(settings.Domains[i]) +
                   " != " + Printable(expected.names[i]) + where);
    FUZZ_CHECK(settings.Passwords[i] == expected.passwords[i],
               "password " + std::to_string(i) + ": " + Printable(settings.Passwords[i]) +
                   " != " + Printable(expected.passwords[i]) + where);
    FUZZ_CHECK(
        settings.Domains[i].size() <= kFieldChars && settings.Passwords[i].size() <= kFieldChars,
        "field longer than 16" + where);
  }
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro;
  using namespace pelmiro::fuzz;

  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string& folder = ScratchDir();
  const std::string confPath = folder + "pelmi.conf";
  const std::string iniPath = folder + "pelmi.ini";
  RemoveFile(iniPath);
  WriteFileBytes(confPath, file);

  TNoAutostart autostart;
  TSettingsHandler imported(folder, "/opt/pelmiro/bin/pelmiro", autostart);
  bool noticeShown = false;
  imported.ShowInfoBox = [&](const std::string&, const std::string&) { noticeShown = true; };
  // A file too short for its header is refused, told after the notice, and stays.
  if (file.size() < kHeaderSize) {
    bool refused = false;
    try {
      imported.Load();
    } catch (const TPelmiroError& e) {
      refused = std::string(e.what()).find(confPath) != std::string::npos;
    }
    FUZZ_CHECK(refused, "a file shorter than its header was not refused");
    FUZZ_CHECK(noticeShown, "no notice before the refusal");
    FUZZ_CHECK(FileExists(confPath) && !FileExists(iniPath), "a refused file changed the files");
    RemoveFile(confPath);
    return 0;
  }
  const TExpected expected = ReadPlainly(file);
  FUZZ_CHECK(imported.Load(), "the legacy file was not found");
  FUZZ_CHECK(noticeShown, "no notice before the import");
  FUZZ_CHECK(!FileExists(confPath), "the legacy file stayed");
  FUZZ_CHECK(FileExists(iniPath), "no pelmi.ini written");
  CheckStore(imported, expected, "imported");

  TSettingsHandler reloaded(folder, "/opt/pelmiro/bin/pelmiro", autostart);
  FUZZ_CHECK(reloaded.Load(), "the written pelmi.ini was not found");
  CheckStore(reloaded, expected, "pelmi.ini read back");

  RemoveFile(iniPath);
  return 0;
}
