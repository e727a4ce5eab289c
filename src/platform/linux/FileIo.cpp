#include "platform/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/UniqueFd.h"

namespace pelmiro {
namespace {

// The kernel gives up on a chain of links at the same length.
constexpr int kMaxLinkHops = 40;
// What mkostemp puts in place of its six X's: ASCII letters and digits.
constexpr std::size_t kTemporarySuffixChars = 6;

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Fuzz builds write thousands of files a second into a scratch folder; only they may skip the
// flush to disk (the definition is set by tests/fuzz alone). The program always flushes.
#ifdef PELMIRO_FUZZ_SKIP_FSYNC
int Flush(int) { return 0; }
#else
int Flush(int fd) { return fsync(fd); }
#endif

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix of the temporary files that stand in for `name` while it is written.
std::string TemporaryPrefix(const std::string& name) { return "." + name + "."; }

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsTemporaryName(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixChars || !name.starts_with(prefix)) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    if (!IsAsciiAlnum(c)) return false;
  }
  return true;
}

std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // perhaps cut: read again with more room
  }
}

// The file that `path` finally names: links are followed one by one, a relative target taken
// from the link's own folder, as the kernel does. A name that is no link (or does not exist)
// ends the walk. Nothing, with errno set, on a loop or an unreadable link.
std::optional<std::string> FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    const auto target = ReadLink(current);
    if (!target) return std::nullopt;
    current =
        (!target->empty() && target->front() == '/') ? *target : FolderOf(current) + "/" + *target;
  }
  errno = ELOOP;
  return std::nullopt;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct TCloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Makes the rename itself durable; a folder that cannot be synced costs only durability.
void SyncFolder(const std::string& folder) {
  const TUniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) Flush(fd.Get());
}

}  // namespace

TFileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  TFileRead result;
  // Never waits on a pipe or a device that stands under the name.
  const TUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    result.Error = errno;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      result.State = TFileRead::TState::Missing;
    } else {
      result.State =
          S_ISREG(info.st_mode) ? TFileRead::TState::Unreadable : TFileRead::TState::NotRegular;
    }
    return result;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0) {
    result.State = TFileRead::TState::Unreadable;
    result.Error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    result.State = TFileRead::TState::NotRegular;
  } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    result.State = TFileRead::TState::TooLarge;
  } else {
    // Room for one byte more than the size says, so that the end is seen without a second
    // allocation; a file that has grown since gets more room, up to one byte beyond the limit.
    const std::size_t most = limit == SIZE_MAX ? limit : limit + 1;
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t done = 0;
    result.State = TFileRead::TState::Read;
    while (done < most) {
      if (done == bytes.size()) bytes.resize(std::min(std::max<std::size_t>(done * 2, 4096), most));
      const ssize_t n = read(fd.Get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.State = TFileRead::TState::Unreadable;
        result.Error = errno;
        break;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (result.State == TFileRead::TState::Read) {
      if (done > limit) {
        result.State = TFileRead::TState::TooLarge;
      } else {
        bytes.resize(done);
        result.Bytes = std::move(bytes);
      }
    }
  }
  return result;
}

bool ExistsAsNonFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string FileSizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = kKiB * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  // Replacing a link would leave the file it names behind, silently stale: write that file.
  const auto target = FinalTarget(path);
  if (!target) return false;
  // The rename would replace a file its user may not write, or has marked read-only (no write
  // bit at all, which holds for root too): refused, as writing it in place would be.
  struct stat existing {};
  if (stat(target->c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
       access(target->c_str(), W_OK) != 0)) {
    errno = EACCES;
    return false;
  }
  const std::string folder = FolderOf(*target);
  std::string temp =
      folder + "/" + TemporaryPrefix(NameOf(*target)) + std::string(kTemporarySuffixChars, 'X');

  TUniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return false;

  bool ok = fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), bytes) && Flush(fd.Get()) == 0;
  int saved = errno;
  if (fd.Close() != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temp.c_str(), target->c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  SyncFolder(folder);
  return true;
}

void RemoveStaleTemporaryFiles(const std::string& path, int minAgeSeconds) {
  const auto target = FinalTarget(path);
  if (!target) return;
  const std::string prefix = TemporaryPrefix(NameOf(*target));
  const std::unique_ptr<DIR, TCloseDir> dir(opendir(FolderOf(*target).c_str()));
  if (!dir) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsTemporaryName(entry->d_name, prefix)) candidates.emplace_back(entry->d_name);
  }
  const int folder = dirfd(dir.get());
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : candidates) {
    // Only our own plain files: never a link, a folder, or another user's file; and only when
    // no save can still be writing it.
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
    // A time ahead of the clock (the clock was set back since) says nothing of its age either.
    if (now - info.st_mtime <= minAgeSeconds && info.st_mtime - now <= minAgeSeconds) continue;
    unlinkat(folder, name.c_str(), 0);
  }
}

std::vector<std::string> SplitFileLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pelmiro
