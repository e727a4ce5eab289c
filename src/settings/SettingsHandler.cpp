/*
 * Keeps the program's settings in pelmi.ini and the autostart value that names the executable.
 * Load checks the autostart value, then imports pelmi.conf if present or else reads pelmi.ini,
 * where ReadIni turns every non-Config section's hex Data into a record and UnscrambleAll restores
 * the plain passwords. Save writes the autostart value, then WriteIni scrambles each password with
 * a fresh key from the shared generator and rewrites the file. The lists are guarded by lock_, and
 * the generator by its own lock.
 */
#include "settings/SettingsHandler.h"

#include <algorithm>
#include <random>

#include "common/Texts.h"
#include "platform/FileIo.h"
#include "settings/DomainRecord.h"
#include "settings/IniFile.h"

namespace pelmiro {
namespace {

// Added to every key byte by the scrambler. Files written with one value can only be read
// with the same value: never change it.
constexpr unsigned char kScrambleAddend = 0x3D;

constexpr std::size_t kKeyLength = 16;
// Key codes are drawn from 32 to 99 inclusive (68 values), so every key character is printable.
constexpr int kFirstKeyCode = 32;  // space
constexpr int kLastKeyCode = 99;   // 'c'

const char* const kIniName = "pelmi.ini";
const char* const kLegacyName = "pelmi.conf";
const char* const kConfig = "Config";
const char* const kData = "Data";
constexpr std::int32_t kDefaultPrevIpAddr = 0x7F000001;
// A temporary file of a save that has stood this long untouched belongs to no save in progress.
constexpr int kStaleTemporarySeconds = 60;

// The generator and its lock are function-local statics, made on first use; std::mt19937 keeps
// state between draws, so seeding and drawing both take RandomLock.
std::mutex& RandomLock() {
  static std::mutex lock;
  return lock;
}

std::mt19937& Random() {
  static std::mt19937 generator;
  return generator;
}

constexpr TIniFile::TLimits kIniLimits{TSettingsHandler::kMaxIniBytes,
                                       TSettingsHandler::kMaxIniSections};

// A missing key reads as an empty string; whenever ParseIniInteger yields no value, def is
// returned.
std::int32_t ReadInteger(const TIniFile& ini, const char* key, std::int32_t def) {
  return ParseIniInteger(ini.ReadString(kConfig, key, "")).value_or(def);
}

// Written as "1" or "0", which ReadInteger reads back as nonzero or zero.
const char* FlagText(bool flag) { return flag ? "1" : "0"; }

}  // namespace

void SeedRandom(std::uint32_t seed) {
  std::lock_guard guard(RandomLock());
  Random().seed(seed);
}

TSettingsHandler::TSettingsHandler(std::string folder, std::string exePath, TAutostart& autostart)
    : folder_(std::move(folder)), exe_path_(std::move(exePath)), autostart_(autostart) {
  // The trailing slash lets the paths be built by plain concatenation; an empty folder stays
  // empty, giving bare file names.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string TSettingsHandler::IniPath() const { return folder_ + kIniName; }

std::string TSettingsHandler::LegacyPath() const { return folder_ + kLegacyName; }

bool TSettingsHandler::Load() {
  // An empty path would be found in any text.
  const std::string value = autostart_.ReadValue();
  // True whenever the stored value contains the path anywhere, such as inside the quotes that Save
  // writes around it.
  Autostart = !exe_path_.empty() && value.find(exe_path_) != std::string::npos;

  // A folder of that name is no settings file.
  if (ExistsAsNonFolder(LegacyPath())) {
    // pelmi.conf takes precedence even when pelmi.ini also exists.
    ImportLegacy();
    return true;
  }
  return ReadIniIfThere();
}

bool TSettingsHandler::ReadIniIfThere() {
  if (!ExistsAsNonFolder(IniPath())) return false;
  // The lock is held only while the lists are filled, not for the existence check.
  std::lock_guard guard(lock_);
  ReadIni();
  return true;
}

void TSettingsHandler::Save() {
  std::lock_guard guard(lock_);
  // Checked before the autostart write, so mismatched lists change neither the autostart value nor
  // the file.
  if (Domains.size() != Passwords.size()) return;
  if (Autostart) {
    autostart_.WriteValue("\"" + exe_path_ + "\"");
  } else {
    autostart_.DeleteValue();
  }
  WriteIni();
}

void TSettingsHandler::ReadIni() {
  const TIniFile ini(IniPath(), kIniLimits);
  // Options missing from the file default to on, except ModemRouter.
  PrevIpAddr = ReadInteger(ini, "PrevIpAddr", kDefaultPrevIpAddr);
  NotifyOnChange = ReadInteger(ini, "NotifyOnChange", 1) != 0;
  ShowNotifiesInTray = ReadInteger(ini, "ShowNotifiesInTray", 1) != 0;
  ModemRouter = ReadInteger(ini, "ModemRouter", 0) != 0;

  Domains.clear();
  Passwords.clear();
  Keys.clear();
  // Only the first section named Config, matched by SameName, is skipped; every other section is
  // read as a record, in file order.
  const std::vector<std::string> sections = ini.ReadSections();
  const auto config = std::find_if(sections.begin(), sections.end(), [](const std::string& name) {
    return TIniFile::SameName(name, kConfig);
  });
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (config != sections.end() && i == static_cast<std::size_t>(config - sections.begin())) {
      continue;
    }
    // A section without Data gives empty digits, yet a record is still pushed, keeping the three
    // lists the same length.
    const std::string digits = ini.ReadStringAt(i, kData).value_or("");
    TDomainRecord record = DecodeRecord(HexDecode(digits, kRecordSize));
    Domains.push_back(std::move(record.Name));
    Passwords.push_back(std::move(record.Password));
    Keys.push_back(std::move(record.Key));
  }
  // Until here Passwords and Keys hold the stored forms; afterwards Passwords is plain and Keys is
  // empty.
  UnscrambleAll();
}

void TSettingsHandler::WriteIni() {
  // Each record's key lives only in the local below; nothing is kept in Keys.
  Keys.clear();
  TIniFile ini(IniPath(), kIniLimits);
  ini.WriteString(kConfig, "PrevIpAddr", std::to_string(PrevIpAddr.load()));
  ini.WriteString(kConfig, "NotifyOnChange", FlagText(NotifyOnChange));
  ini.WriteString(kConfig, "ShowNotifiesInTray", FlagText(ShowNotifiesInTray));
  ini.WriteString(kConfig, "ModemRouter", FlagText(ModemRouter));

  std::vector<std::string> keep{kConfig};
  keep.reserve(Domains.size() + 1);
  for (std::size_t i = 0; i < Domains.size(); ++i) {
    std::string key = GenerateKey();
    std::string password = Passwords[i].substr(0, kFieldChars);
    // A fresh key for every record on every save, so the same password is stored differently each
    // time.
    Scramble(password, key, false);
    const std::string bytes = EncodeRecord({Domains[i], password, key});
    std::string section = "Domain" + std::to_string(i + 1);
    // Records are read in file order: each record section must stand after the one before.
    if (i > 0) ini.PlaceSectionAfter(section, keep.back());
    ini.WriteString(section, kData, HexEncode(bytes));
    keep.push_back(std::move(section));
  }
  // Sections of records that no longer exist are dropped here: going from 3 records to 2 removes
  // Domain3.
  ini.EraseSectionsExcept(keep);
  ini.UpdateFile();
}

std::string TSettingsHandler::GenerateKey() {
  // Only the draws are made under the lock.
  std::uniform_int_distribution<int> code(kFirstKeyCode, kLastKeyCode);
  std::string key(kKeyLength, ' ');
  std::lock_guard guard(RandomLock());
  for (char& c : key) c = static_cast<char>(code(Random()));
  return key;
}

// Worked example with password byte 0x41 and key byte 0x20: S = 0x61, T = (0x20+0x3D) xor 0x61 =
// 0x3C; unscrambling gives 0x3C xor 0x61 = 0x5D, minus 0x3D = 0x20, then 0x61 xor 0x20 = 0x41.
void TSettingsHandler::Scramble(std::string& password, std::string& key, bool unscramble) {
  if (unscramble) {
    // password holds S, key holds T: K = (T xor S) - addend, P = S xor K.
    const std::size_t length = std::min(password.size(), key.size());
    password.resize(length);
    key.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
      const auto s = static_cast<unsigned char>(password[i]);
      const auto t = static_cast<unsigned char>(key[i]);
      const auto k = static_cast<unsigned char>((t ^ s) - kScrambleAddend);
      key[i] = static_cast<char>(k);
      password[i] = static_cast<char>(s ^ k);
    }
    return;
  }
  // S = P xor K, T = (K + addend) xor S; key positions past the password take P as zero.
  if (password.size() > key.size()) password.resize(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto k = static_cast<unsigned char>(key[i]);
    const auto p = i < password.size() ? static_cast<unsigned char>(password[i]) : 0;
    const auto s = static_cast<unsigned char>(p ^ k);
    if (i < password.size()) password[i] = static_cast<char>(s);
    key[i] = static_cast<char>(static_cast<unsigned char>(k + kScrambleAddend) ^ s);
  }
}

void TSettingsHandler::UnscrambleAll() {
  for (std::size_t i = 0; i < Passwords.size(); ++i) {
    // With an empty key, length becomes 0 and the password comes back empty.
    std::string key = i < Keys.size() ? Keys[i] : std::string();
    Scramble(Passwords[i], key, true);
  }
  Keys.clear();
}

bool TSettingsHandler::ReadEntry(std::size_t index, std::string& name,
                                 std::string& password) const {
  std::lock_guard guard(lock_);
  if (index >= Domains.size() || index >= Passwords.size()) return false;
  name = Domains[index];
  password = Passwords[index];
  return true;
}

void TSettingsHandler::ReplaceEntries(std::vector<std::string> domains,
                                      std::vector<std::string> passwords) {
  std::lock_guard guard(lock_);
  // Both lists are replaced under one lock, so ReadEntry never sees one list new and the other
  // old.
  Domains = std::move(domains);
  Passwords = std::move(passwords);
}

void InitSettings(TSettingsHandler& settings) {
  // Run before any read or save; temporary files younger than kStaleTemporarySeconds are treated
  // as belonging to a save still in progress.
  RemoveStaleTemporaryFiles(settings.IniPath(), kStaleTemporarySeconds);
  if (settings.Load()) return;
  // First run: one placeholder record. PrevIpAddr is set to -1 here, unlike the default ReadIni
  // uses when a file lacks the key.
  settings.ReplaceEntries({text::DomainPlaceholder}, {text::PasswordPlaceholder});
  settings.NotifyOnChange = true;
  settings.ShowNotifiesInTray = true;
  settings.Autostart = false;
  settings.ModemRouter = false;
  settings.PrevIpAddr = -1;
  settings.Save();
}

}  // namespace pelmiro
