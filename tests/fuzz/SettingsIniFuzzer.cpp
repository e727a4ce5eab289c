// pelmi.ini from outside: loaded, saved and loaded again. The options must read as a plain
// reading of their values gives them, what the first load found must come back from the saved
// file, no field may hold more than 16 characters, and the saved file must hold "Config" and
// one well-formed section per record, nothing else.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzKit.h"
#include "platform/Autostart.h"
#include "settings/DomainRecord.h"
#include "settings/IniFile.h"
#include "settings/SettingsHandler.h"

namespace pelmiro::fuzz {
namespace {

// Passed to both settings handlers as their executable; the memory autostart starts out holding it
// in double quotes.
const char* const kExe = "/opt/pelmiro/bin/pelmiro";

// Keeps the autostart value in a string rather than on the system; one object serves both
// handlers, so what the first save writes is what the second load reads.
class TMemoryAutostart : public TAutostart {
 public:
  std::string ReadValue() override { return value_; }
  void WriteValue(const std::string& value) override { value_ = value; }
  void DeleteValue() noexcept override { value_.clear(); }

 private:
  std::string value_ = std::string("\"") + kExe + "\"";
};

// A copy of what one load produced, kept apart from the handler so the first load and the reload
// can be compared field by field.
struct TLoaded {
  std::int32_t prevIpAddr = 0;
  bool notifyOnChange = false;
  bool showNotifiesInTray = false;
  bool modemRouter = false;
  bool autostart = false;
  std::vector<std::pair<std::string, std::string>> records;

  // Equal only when all five options match and the records match pair by pair in the same order.
  bool SameAs(const TLoaded& other) const {
    if (prevIpAddr != other.prevIpAddr || notifyOnChange != other.notifyOnChange ||
        showNotifiesInTray != other.showNotifiesInTray || modemRouter != other.modemRouter ||
        autostart != other.autostart) {
      return false;
    }
    // Records in the order read: a save writes them in that order, whatever the file's order.
    return records == other.records;
  }

  // Failure text; the four flags print as one run of digits in the order notifyOnChange,
  // showNotifiesInTray, modemRouter, autostart, so "1101" means only modemRouter is off.
  std::string Describe() const {
    std::string text = "PrevIpAddr=" + std::to_string(prevIpAddr) +
                       " flags=" + std::to_string(notifyOnChange) +
                       std::to_string(showNotifiesInTray) + std::to_string(modemRouter) +
                       std::to_string(autostart) + " records:";
    for (const auto& [name, password] : records) {
      text += " [" + Printable(name) + " / " + Printable(password) + "]";
    }
    return text;
  }
};

// An integer value of the file: decimal with an optional minus sign in 32 bits, or up to 32 bits
// of hexadecimal digits behind "0x", "0X" or "$"; nothing for any other text.
std::optional<std::int32_t> ReferenceInteger(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // "$" skips one character, "0x" or "0X" two, and the digits go through an unsigned 32-bit parse:
  // "$1F" gives 31, "0xFFFFFFFF" fits and is cast to -1, while "0x" alone, a sign after the
  // prefix, a ninth digit or trailing text such as "0x1G" give nothing.
  const bool hex = text.starts_with("0x") || text.starts_with("0X") || text.starts_with("$");
  if (hex) {
    first += text[0] == '$' ? 1 : 2;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 16);
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  std::int32_t value = 0;
  // Decimal accepts a leading minus but not a plus; "2147483648" overflows 32 bits and gives
  // nothing, "-2147483648" fits.
  const auto [end, error] = std::from_chars(first, last, value, 10);
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The four values as the original file holds them, read with the reference above.
void CheckOptionsRead(const std::string& text, const TLoaded& loaded) {
  // The raw input is read from its own file, with the handler's byte and section limits; the file
  // is removed right after the reader is built, before any check can end the run.
  const std::string path = ScratchDir() + "original.ini";
  WriteFileBytes(path, text);
  const TIniFile ini(path, {TSettingsHandler::kMaxIniBytes, TSettingsHandler::kMaxIniSections});
  RemoveFile(path);
  // A missing or unparsable value falls back to the default given: for NotifyOnChange "abc" reads
  // as 1 and so true, while "0x0" reads as 0 and so false.
  const auto value = [&](const char* key, std::int32_t def) {
    return ReferenceInteger(ini.ReadString("Config", key, "")).value_or(def);
  };
  FUZZ_CHECK(loaded.prevIpAddr == value("PrevIpAddr", 0x7F000001),
             "PrevIpAddr " + std::to_string(loaded.prevIpAddr) + " from " +
                 Printable(ini.ReadString("Config", "PrevIpAddr", "<missing>")));
  FUZZ_CHECK(loaded.notifyOnChange == (value("NotifyOnChange", 1) != 0), "NotifyOnChange");
  FUZZ_CHECK(loaded.showNotifiesInTray == (value("ShowNotifiesInTray", 1) != 0),
             "ShowNotifiesInTray");
  FUZZ_CHECK(loaded.modemRouter == (value("ModemRouter", 0) != 0), "ModemRouter");
}

// Besides copying, checks that names and passwords pair up one to one, that no key is left after
// the load, and that no field exceeds kFieldChars.
TLoaded Snapshot(const TSettingsHandler& settings) {
  FUZZ_CHECK(settings.Domains.size() == settings.Passwords.size(),
             std::to_string(settings.Domains.size()) + " names, " +
                 std::to_string(settings.Passwords.size()) + " passwords");
  FUZZ_CHECK(settings.Keys.empty(), "keys left after loading");
  TLoaded loaded;
  loaded.prevIpAddr = settings.PrevIpAddr;
  loaded.notifyOnChange = settings.NotifyOnChange;
  loaded.showNotifiesInTray = settings.ShowNotifiesInTray;
  loaded.modemRouter = settings.ModemRouter;
  loaded.autostart = settings.Autostart;
  for (std::size_t i = 0; i < settings.Domains.size(); ++i) {
    FUZZ_CHECK(settings.Domains[i].size() <= kFieldChars, Printable(settings.Domains[i]));
    FUZZ_CHECK(settings.Passwords[i].size() <= kFieldChars, Printable(settings.Passwords[i]));
    loaded.records.emplace_back(settings.Domains[i], settings.Passwords[i]);
  }
  return loaded;
}

// Uppercase hex digits only; an empty string passes, so callers check the length themselves.
bool IsUpperHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// ASCII letters only, so the section comparison below ignores case just for plain letters.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The file that a save wrote: "Config" with the four values as written, and Domain1 ... DomainN
// each holding one complete record; no other section, no name twice.
void CheckSavedFile(const std::string& path, const TLoaded& saved) {
  const TIniFile ini(path, {TSettingsHandler::kMaxIniBytes, TSettingsHandler::kMaxIniSections});
  std::vector<std::string> names;
  // Names are lowered and both lists sorted, so case and order in the file do not matter, while a
  // name written twice shows up as an extra entry; with two records the expected list is config,
  // domain1, domain2.
  for (const auto& name : ini.ReadSections()) names.push_back(Lower(name));
  std::vector<std::string> expected{"config"};
  for (std::size_t i = 1; i <= saved.records.size(); ++i) {
    expected.push_back("domain" + std::to_string(i));
  }
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  FUZZ_CHECK(names == expected, std::to_string(names.size()) + " sections for " +
                                    std::to_string(saved.records.size()) + " records");

  const auto value = [&](const char* key) { return ini.ReadString("Config", key, "<missing>"); };
  // PrevIpAddr must come back in decimal whatever form the input had: "$10" loaded as 16 is
  // expected as "16". Flags are expected as "1" or "0".
  FUZZ_CHECK(value("PrevIpAddr") == std::to_string(saved.prevIpAddr), value("PrevIpAddr"));
  FUZZ_CHECK(value("NotifyOnChange") == (saved.notifyOnChange ? "1" : "0"), "NotifyOnChange");
  FUZZ_CHECK(value("ShowNotifiesInTray") == (saved.showNotifiesInTray ? "1" : "0"),
             "ShowNotifiesInTray");
  FUZZ_CHECK(value("ModemRouter") == (saved.modemRouter ? "1" : "0"), "ModemRouter");

  for (std::size_t i = 1; i <= saved.records.size(); ++i) {
    // A missing Data key reads as empty and fails the length check. Decoded, byte 0 is checked as
    // the name length, byte kFieldSize as the password length, and byte 2 * kFieldSize as the key
    // length, which must be exactly kFieldChars.
    const std::string data = ini.ReadString("Domain" + std::to_string(i), "Data", "");
    FUZZ_CHECK(data.size() == 2 * kRecordSize && IsUpperHex(data),
               "Domain" + std::to_string(i) + " Data=" + Printable(data));
    const std::string bytes = HexDecode(data, kRecordSize);
    FUZZ_CHECK(static_cast<unsigned char>(bytes[0]) <= kFieldChars, "name length byte");
    FUZZ_CHECK(static_cast<unsigned char>(bytes[kFieldSize]) <= kFieldChars,
               "password length byte");
    FUZZ_CHECK(static_cast<unsigned char>(bytes[2 * kFieldSize]) == kFieldChars, "key length byte");
  }
}

}  // namespace
}  // namespace pelmiro::fuzz

// The input becomes pelmi.ini; load, compare with the reference reading, save over the same file,
// check its layout, then reload with a fresh handler and require the same snapshot.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro;
  using namespace pelmiro::fuzz;

  const std::string& folder = ScratchDir();
  const std::string iniPath = folder + "pelmi.ini";
  WriteFileBytes(iniPath, {reinterpret_cast<const char*>(data), size});

  TMemoryAutostart autostart;
  TSettingsHandler first(folder, kExe, autostart);
  FUZZ_CHECK(first.Load(), "an existing pelmi.ini was not found");
  const TLoaded loaded = Snapshot(first);
  CheckOptionsRead({reinterpret_cast<const char*>(data), size}, loaded);

  first.Save();
  CheckSavedFile(iniPath, loaded);

  TSettingsHandler second(folder, kExe, autostart);
  FUZZ_CHECK(second.Load(), "the saved pelmi.ini was not found");
  const TLoaded reloaded = Snapshot(second);
  FUZZ_CHECK(reloaded.SameAs(loaded),
             "first load: " + loaded.Describe() + "\n  after save: " + reloaded.Describe());

  RemoveFile(iniPath);
  return 0;
}
