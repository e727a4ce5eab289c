#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Errors.h"
#include "common/Texts.h"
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
  std::int32_t prevIpAddr = 0;
  bool notifyOnChange = false;
  bool showNotifiesInTray = false;
  std::vector<TDomainRecord> records;
};

class TLegacyFile {
 public:
  explicit TLegacyFile(std::string path) : path_(std::move(path)) {
    // Never waits on a pipe or a device that stands under the file's name.
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) Fail("Cannot open file", std::strerror(errno));
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd_);
      Fail("Cannot open file", "Not a regular file");
    }
  }
  ~TLegacyFile() { close(fd_); }
  TLegacyFile(const TLegacyFile&) = delete;
  TLegacyFile& operator=(const TLegacyFile&) = delete;

  [[noreturn]] void Fail(const char* what, const char* why) {
    throw TPelmiroError(std::string(what) + " \"" + path_ + "\". " + why);
  }

  // Up to `count` bytes; fewer only at the end of the file.
  std::string Read(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = read(fd_, bytes.data() + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("Cannot read file", std::strerror(errno));
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

TLegacySettings ReadLegacyFile(const std::string& path) {
  TLegacyFile file(path);
  TLegacySettings settings;
  const std::string header = file.Read(kHeaderSize);
  if (header.size() < kHeaderSize) {
    file.Fail("Cannot read file", "It is too short to hold settings; nothing was imported");
  }
  settings.prevIpAddr = Int32At(header, 0);
  settings.notifyOnChange = header[4] != 0;
  settings.showNotifiesInTray = header[5] != 0;
  const std::int32_t count = Int32At(header, 6);

  // N only bounds the loop; the records come from what is actually read.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string bytes = file.Read(kRecordSize);
    if (bytes.empty()) break;
    settings.records.push_back(DecodeRecord(bytes));
    if (bytes.size() < kRecordSize) break;
  }
  return settings;
}

}  // namespace

void TSettingsHandler::ImportLegacy() {
  if (ShowInfoBox) ShowInfoBox(text::LegacyImportNotice, text::LegacyBoxTitle);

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
    PrevIpAddr = legacy.prevIpAddr;
    NotifyOnChange = legacy.notifyOnChange;
    ShowNotifiesInTray = legacy.showNotifiesInTray;
    Domains.clear();
    Passwords.clear();
    Keys.clear();
    for (auto& record : legacy.records) {
      Domains.push_back(std::move(record.name));
      Passwords.push_back(std::move(record.password));
      Keys.push_back(std::move(record.key));
    }
    UnscrambleAll();
    WriteIni();
  }
  // A file that stays is imported again at the next start; nothing to report.
  unlink(path.c_str());
}

}  // namespace pelmiro
