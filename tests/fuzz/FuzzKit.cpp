/*
 * Gives the fuzz targets a per-process scratch folder, a failure path that prints a property and
 * aborts, whole-file read and write helpers, escaping for messages and a reference reader for
 * fixed-size record fields. ScratchDir makes the folder on its first call through a static
 * TScratch, which publishes its path in gScratch. Fail uses that path to delete the folder before
 * aborting, and TScratch's destructor clears it and deletes the folder at normal exit.
 */
#include "FuzzKit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pelmiro::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFieldChars = 16;
// Each field is one length byte followed by 16 character slots, so 17 bytes; three fields make the
// 51-byte record.
constexpr std::size_t kFieldSize = 1 + kFieldChars;

std::string ScratchBase() {
  // tmpfs is used only when it is writable and searchable; otherwise TMPDIR is used only if it is
  // absolute, else /tmp.
  if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

// The scratch folder once made; a failing property removes it before the process aborts.
const std::string* gScratch = nullptr;

class TScratch {
 public:
  TScratch() {
    std::string pattern = ScratchBase() + "/pelmiro-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern then names the folder
    // made.
    if (!mkdtemp(pattern.data())) {
      std::perror("pelmiro fuzz: cannot make a scratch folder");
      std::abort();
    }
    path_ = pattern + "/";
    gScratch = &path_;
  }
  ~TScratch() {
    // Cleared first so that Fail never follows a pointer into a string being destroyed.
    gScratch = nullptr;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void Fail(const char* check, const std::string& detail, const char* file, int line) {
  std::fprintf(stderr, "\n==pelmiro fuzz== property failed at %s:%d\n  %s\n  %s\n", file, line,
               check, detail.c_str());
  std::fflush(stderr);
  if (gScratch) {
    std::error_code ignored;
    fs::remove_all(*gScratch, ignored);
  }
  std::abort();
}

const std::string& ScratchDir() {
  // A function-local static is built on the first call and destroyed at normal process exit.
  static const TScratch scratch;
  return scratch.Path();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close so that a failure while flushing the buffer also aborts.
  if (!out) {
    std::fprintf(stderr, "pelmiro fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

std::string Printable(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Backslash is escaped too, so any \x in the output comes only from escaping; byte 0x0A
    // becomes \x0A.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0F];
    }
  }
  return out;
}

std::string ReferenceField(std::string_view record, std::size_t index) {
  // Example: index 2 of a 40-byte record starts at 34, and a length byte of 20 gives min(20, 16,
  // 40-34-1=5), so 5 characters.
  const std::size_t at = index * kFieldSize;
  if (at >= record.size()) return {};
  const std::size_t stated = static_cast<unsigned char>(record[at]);
  const std::size_t there = record.size() - at - 1;
  return std::string(record.substr(at + 1, std::min({stated, kFieldChars, there})));
}

}  // namespace pelmiro::fuzz
