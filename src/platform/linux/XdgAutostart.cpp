#include "platform/linux/XdgAutostart.h"

#include <unistd.h>

#include <filesystem>

#include "BuildConfig.h"
#include "common/Errors.h"
#include "common/Texts.h"
#include "platform/FileIo.h"
#include "platform/linux/XdgBaseFolders.h"

namespace pelmiro {
namespace {

namespace fs = std::filesystem;

const char* const kGroup = "[Desktop Entry]";
// The largest entry read. Ours holds a few names and the program's path (at most 4096 bytes,
// three times that escaped): anything larger is no entry of ours, and reads as no value.
constexpr std::size_t kMaxEntryBytes = std::size_t{64} << 10;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// One argument inside double quotes: these four are taken literally only behind a backslash,
// and a percent sign would start a field code.
std::string QuoteArgument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The escapes of a string value; applied to the whole Exec text after quoting. A line break
// never reaches the file as such, so the entry cannot gain keys from a path.
std::string EscapeString(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeString(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char next = s[++i];
    switch (next) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 's':
        out += ' ';
        break;
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

// The Exec key of the [Desktop Entry] group, still escaped; empty when there is none.
std::string FindExec(const std::string& text) {
  bool in_group = false;
  for (const std::string& line : SplitFileLines(text)) {
    if (!line.empty() && line.front() == '[') {
      in_group = line == kGroup;
      continue;
    }
    if (!in_group) continue;
    const auto eq = line.find('=');
    if (eq != std::string::npos && Trim(line.substr(0, eq)) == "Exec") {
      return Trim(line.substr(eq + 1));
    }
  }
  return {};
}

[[noreturn]] void ThrowCannotSet() {
  throw TPelmiroError("Failed to set data for '" + text::kAutostartName + "'");
}

}  // namespace

TXdgAutostart::TXdgAutostart(std::string configHome) : config_home_(std::move(configHome)) {}

std::string TXdgAutostart::ConfigHome() const {
  return config_home_.empty() ? XdgConfigHome() : config_home_;
}

std::string TXdgAutostart::EntryPath() const {
  const std::string home = ConfigHome();
  if (home.empty()) return {};
  return home + "/autostart/" + text::kAutostartName + ".desktop";
}

std::string TXdgAutostart::ExecFromValue(const std::string& value) {
  // The value is the registry form: the path in double quotes, perhaps followed by arguments.
  // Only the quoted path is carried over; a value without quotes is taken as a path whole.
  if (value.size() >= 2 && value.front() == '"') {
    const auto close = value.rfind('"');
    if (close > 0) return EscapeString(QuoteArgument(value.substr(1, close - 1)));
  }
  return EscapeString(QuoteArgument(value));
}

std::string TXdgAutostart::ValueFromExec(const std::string& exec) {
  std::string command = UnescapeString(exec);
  if (command.empty() || command.front() != '"') return command;
  std::string path;
  std::size_t i = 1;
  for (; i < command.size() && command[i] != '"'; ++i) {
    if (command[i] == '\\' && i + 1 < command.size()) {
      path += command[++i];
    } else if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '%') {
      path += '%';
      ++i;
    } else {
      path += command[i];
    }
  }
  const std::string rest = i < command.size() ? command.substr(i + 1) : std::string();
  return "\"" + path + "\"" + rest;
}

std::string TXdgAutostart::ReadValue() {
  const std::string path = EntryPath();
  if (path.empty()) return {};
  const TFileRead entry = ReadRegularFile(path, kMaxEntryBytes);
  const std::string exec = FindExec(entry.Bytes);
  return exec.empty() ? std::string() : ValueFromExec(exec);
}

void TXdgAutostart::WriteValue(const std::string& value) {
  const std::string path = EntryPath();
  if (path.empty()) ThrowCannotSet();
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) ThrowCannotSet();
  const std::string entry = std::string(kGroup) + "\nType=Application\nName=" + text::kAppTitle +
                            "\nExec=" + ExecFromValue(value) + "\nIcon=" + build::AppId + "\n";
  // Every save writes the value; an entry that already says the same is left alone.
  const TFileRead current = ReadRegularFile(path, entry.size());
  if (current.State == TFileRead::TState::Read && current.Bytes == entry) return;
  if (!WriteFileAtomically(path, entry, 0644)) ThrowCannotSet();
}

void TXdgAutostart::DeleteValue() noexcept {
  try {
    const std::string path = EntryPath();
    if (!path.empty()) unlink(path.c_str());
  } catch (...) {
    // A refusal to delete is no error here.
  }
}

TAutostart& SystemAutostart() {
  // The config home is looked up at every use, so one object serves the whole run.
  static TXdgAutostart autostart;
  return autostart;
}

}  // namespace pelmiro
