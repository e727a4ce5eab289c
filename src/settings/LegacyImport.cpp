#include <cstring>
#include <string_view>

#include "common/Errors.h"
#include "common/Texts.h"
#include "platform/FileIo.h"
#include "settings/DomainRecord.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {
namespace {

constexpr std::size_t kHeaderSize = 10;

// What a legacy file holds. A file too short for its header holds no settings and is refused:
// imported, it would only empty the store. Otherwise a damaged file is read as far as it goes: a
// record cut off is read like a short record, and no more records are made than the file has
// bytes for, whatever N says.
struct TLegacySettings {
  std::int32_t PrevIpAddr = 0;
  bool NotifyOnChange = false;
  bool ShowNotifiesInTray = false;
  std::vector<TDomainRecord> Records;
};

[[noreturn]] void Fail(const std::string& path, const char* what, const std::string& why) {
  throw TPelmiroError(std::string(what) + " \"" + path + "\". " + why);
}

std::int32_t Int32At(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

TLegacySettings ReadLegacyFile(const std::string& path) {
  TFileRead file = ReadRegularFile(path, TSettingsHandler::kMaxLegacyBytes);
  switch (file.State) {
    case TFileRead::TState::Read:
      break;
    case TFileRead::TState::NotRegular:
      Fail(path, "Cannot open file", "Not a regular file");
    case TFileRead::TState::TooLarge:
      Fail(path, "Cannot read file",
           "It is larger than " + FileSizeText(TSettingsHandler::kMaxLegacyBytes) +
               ", more than any earlier version wrote; nothing was imported");
    case TFileRead::TState::Missing:
    case TFileRead::TState::Unreadable:
      Fail(path, "Cannot open file", std::strerror(file.Error));
  }
  const std::string_view bytes = file.Bytes;
  TLegacySettings settings;
  if (bytes.size() < kHeaderSize) {
    Fail(path, "Cannot read file", "It is too short to hold settings; nothing was imported");
  }
  settings.PrevIpAddr = Int32At(bytes, 0);
  settings.NotifyOnChange = bytes[4] != 0;
  settings.ShowNotifiesInTray = bytes[5] != 0;
  const std::int32_t count = Int32At(bytes, 6);

  // N only bounds the loop; the records come from what the file holds.
  std::size_t offset = kHeaderSize;
  for (std::int32_t i = 0; i < count && offset < bytes.size(); ++i, offset += kRecordSize) {
    settings.Records.push_back(DecodeRecord(bytes.substr(offset, kRecordSize)));
  }
  return settings;
}

}  // namespace

void TSettingsHandler::ImportLegacy() {
  if (ShowInfoBox) ShowInfoBox(text::kLegacyImportNotice, text::kLegacyBoxTitle);

  const std::string path = LegacyPath();
  TLegacySettings legacy;
  try {
    legacy = ReadLegacyFile(path);
  } catch (const TPelmiroError&) {
    // Nothing was imported and the legacy file stays; the store takes the settings file as it
    // stands, so that no later save writes the store's empty values over it.
    ReadIniIfThere();
    throw;
  }
  {
    std::lock_guard guard(Lock());
    PrevIpAddr = legacy.PrevIpAddr;
    NotifyOnChange = legacy.NotifyOnChange;
    ShowNotifiesInTray = legacy.ShowNotifiesInTray;
    Domains.clear();
    Passwords.clear();
    Keys.clear();
    for (auto& record : legacy.Records) {
      Domains.push_back(std::move(record.Name));
      Passwords.push_back(std::move(record.Password));
      Keys.push_back(std::move(record.Key));
    }
    UnscrambleAll();
    WriteIni();
  }
  // A file that stays is imported again at the next start; nothing to report.
  RemoveFile(path);
}

}  // namespace pelmiro
