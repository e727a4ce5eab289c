#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Autostart.h"
#include "settings/DomainRecord.h"

namespace pelmiro {

// Everything Pelmiro remembers between runs: the domain records, the option flags and the
// address the service last confirmed. One store per process, never destroyed.
//
// Threads: the lists are written only on the main thread, and only while holding Lock();
// other threads read them only while holding Lock(). Save() takes Lock() itself, so two saves
// never overlap; it must not be called while Lock() is held. The flags and PrevIpAddr are
// atomics, read without the lock. ReadIni, WriteIni and UnscrambleAll work on the lists and
// expect the caller to hold Lock() once other threads exist; Load and ImportLegacy take it
// themselves (the legacy notice is shown before, without it).
class TSettingsHandler {
 public:
  // `folder` holds pelmi.ini and pelmi.conf (normally the executable's folder);
  // `exePath` is the executable's full path, which the autostart value names.
  TSettingsHandler(std::string folder, std::string exePath, TAutostart& autostart);

  // The largest pelmi.ini read. Save writes about 120 bytes a record, so this leaves room for
  // over 100,000 records; a larger file is none this program wrote, and reading it would hold up
  // the start and take several times its size in memory. It is refused ("Unable to read
  // <path>: the file is larger than 16 MiB") and never saved over, as an unreadable one is.
  static constexpr std::size_t kMaxIniBytes = std::size_t{16} << 20;
  // Nor can a file of that size that Save wrote hold more sections than this (a record section
  // takes at least "[Domain1]", "Data=" and 102 digits), however short a hand-made file's are.
  static constexpr std::size_t kMaxIniSections =
      kMaxIniBytes / (sizeof "[Domain1]\nData=\n" - 1 + 2 * kRecordSize);
  // The largest pelmi.conf imported: over 80,000 records, whose pelmi.ini (about 10 MiB) the
  // next start still reads. A larger file is refused and kept, as one too short is.
  static constexpr std::size_t kMaxLegacyBytes = std::size_t{4} << 20;

  std::vector<std::string> Domains;    // Windows-1251 names, one per record
  std::vector<std::string> Passwords;  // plain passwords; entry i belongs to Domains[i]
  std::vector<std::string> Keys;       // scramble keys, only while a file is read or written
  std::vector<std::string> AddressPatterns;

  std::atomic<bool> NotifyOnChange{false};
  std::atomic<bool> ShowNotifiesInTray{false};
  std::atomic<bool> Autostart{false};
  std::atomic<bool> ModemRouter{false};
  std::atomic<std::int32_t> PrevIpAddr{0};

  // Shown (and closed by the user) before the legacy file is read: text, caption.
  std::function<void(const std::string& text, const std::string& caption)> ShowInfoBox;

  // Timed, so that the end of the program can wait for a save with a limit.
  std::timed_mutex& Lock() const { return lock_; }

  // Reads the autostart value, then pelmi.conf (imported) or pelmi.ini. True when either existed.
  // Throws TPelmiroError from the legacy import, or when pelmi.ini is there but unreadable or
  // too large.
  bool Load();
  // Writes the autostart value, then pelmi.ini; does nothing when the lists differ in length.
  // Throws TPelmiroError; when the autostart value cannot be written, pelmi.ini is not written.
  void Save();
  // pelmi.ini into the fields (the first "Config" section holds the options, every other
  // section is a record). Damaged records are read as far as they go.
  void ReadIni();
  // The fields into pelmi.ini, with fresh keys; afterwards the file holds "Config" and one
  // section per record, the record sections in record order (so the next read gives the same
  // order). Throws TPelmiroError("Unable to write to " + path), the old file intact, or
  // "Unable to read ..." when the file there cannot be read or is too large: it is not replaced.
  void WriteIni();
  // Shows the notice, reads pelmi.conf, writes pelmi.ini and deletes pelmi.conf. A damaged file
  // is imported as far as it goes. Throws TPelmiroError naming the file when it cannot be read,
  // is too short for its header or larger than kMaxLegacyBytes; then pelmi.conf stays and the
  // fields hold pelmi.ini.
  void ImportLegacy();
  // 16 characters with codes 32 to 99, from the generator that SeedRandom seeds.
  std::string GenerateKey();
  // Turns (password, key) into their stored forms, or back when `unscramble` is set. The
  // password holds at most 16 characters and the key 16; unscrambling makes a password as long
  // as the stored one, or as the stored key where that is shorter (a damaged record).
  static void Scramble(std::string& password, std::string& key, bool unscramble);
  // Passwords[i] unscrambled with Keys[i] (a missing key counts as empty); then Keys is emptied.
  void UnscrambleAll();

  // Copies entry `index` under the lock; false when there is no such entry.
  bool ReadEntry(std::size_t index, std::string& name, std::string& password) const;
  // Replaces both lists at once under the lock (main thread only).
  void ReplaceEntries(std::vector<std::string> domains, std::vector<std::string> passwords);

  std::string IniPath() const;
  std::string LegacyPath() const;

 private:
  // ReadIni under the lock, when pelmi.ini is there; true when it was.
  bool ReadIniIfThere();

  std::string folder_;
  std::string exe_path_;
  TAutostart& autostart_;
  mutable std::timed_mutex lock_;
};

// Removes the temporary files of saves cut short long ago, then loads the settings or, on the
// first run, sets the defaults and saves them. Throws TPelmiroError; the caller shows it.
void InitSettings(TSettingsHandler& settings);

// Seeds the generator that scramble keys are drawn from (once, at start).
void SeedRandom(std::uint32_t seed);

}  // namespace pelmiro
