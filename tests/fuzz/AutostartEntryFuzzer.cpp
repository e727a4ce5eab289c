// The autostart entry from outside. Any entry file is read without harm, and what is read
// settles after one save. A path of any bytes, saved and read back, is the same path; and the
// entry written for it, read as the desktop session reads Exec keys, runs exactly that one
// program with no further argument and no field code: no byte of a path changes what runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BuildConfig.h"
#include "FuzzKit.h"
#include "common/Texts.h"
#include "platform/FileIo.h"
#include "platform/linux/XdgAutostart.h"

namespace pelmiro::fuzz {
namespace {

// The escapes of a string value in a desktop entry.
std::string UnescapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

// The arguments of an Exec value as a session launcher takes them; nothing when the value is
// malformed or holds a field code (a '%' other than "%%").
std::optional<std::vector<std::string>> ExecArguments(std::string_view value) {
  const std::string command = UnescapeValue(value);
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (command[i] == '"') {
      for (++i;; ++i) {
        if (i >= command.size()) return std::nullopt;
        const char c = command[i];
        if (c == '"') break;
        if (c == '\\') {
          if (i + 1 >= command.size()) return std::nullopt;
          const char next = command[++i];
          if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
          arg += next;
        } else if (c == '`' || c == '$') {
          return std::nullopt;  // must be escaped inside quotes
        } else if (c == '%') {
          if (i + 1 >= command.size() || command[i + 1] != '%') return std::nullopt;
          arg += '%';
          ++i;
        } else {
          arg += c;
        }
      }
      ++i;
      if (i < command.size() && command[i] != ' ') return std::nullopt;
    } else {
      for (; i < command.size() && command[i] != ' '; ++i) {
        const char c = command[i];
        if (std::string_view("\t\n\"'\\><~|&;$*?#()`%").find(c) != std::string_view::npos) {
          return std::nullopt;  // reserved outside quotes
        }
        arg += c;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// The Exec key's value in the entry, as it stands.
std::string ExecLine(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  return {};
}

void CheckReadAnyEntry(TXdgAutostart& autostart, std::string_view file) {
  WriteFileBytes(autostart.EntryPath(), file);
  const std::string first = autostart.ReadValue();
  autostart.WriteValue(first);
  const std::string second = autostart.ReadValue();
  autostart.WriteValue(second);
  const std::string third = autostart.ReadValue();
  FUZZ_CHECK(third == second, "read " + Printable(first) + ", then " + Printable(second) +
                                  ", then " + Printable(third));
  // A value as the program writes it is kept as it is.
  if (first.size() >= 2 && first.front() == '"' && first.back() == '"') {
    FUZZ_CHECK(second == first, Printable(first) + " came back as " + Printable(second));
  }
}

void CheckPath(TXdgAutostart& autostart, std::string_view path) {
  const std::string value = "\"" + std::string(path) + "\"";
  autostart.WriteValue(value);
  FUZZ_CHECK(autostart.ReadValue() == value,
             Printable(value) + " came back as " + Printable(autostart.ReadValue()));

  const std::vector<std::string> lines = SplitFileLines(ReadFileBytes(autostart.EntryPath()));
  const std::vector<std::string> head{"[Desktop Entry]", "Type=Application",
                                      "Name=" + text::kAppTitle};
  FUZZ_CHECK(lines.size() == 5 &&
                 std::vector<std::string>(lines.begin(), lines.begin() + 3) == head &&
                 lines[4] == std::string("Icon=") + build::AppId,
             "the path changed the entry's lines: " + Printable(path));
  const auto args = ExecArguments(ExecLine(lines));
  FUZZ_CHECK(args && args->size() == 1 && args->front() == path,
             "Exec=" + Printable(ExecLine(lines)) + " does not run " + Printable(path));
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro;
  using namespace pelmiro::fuzz;

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static TXdgAutostart autostart(ScratchDir() + "config");
  static const bool folderMade = [] {
    autostart.WriteValue("\"/\"");  // makes the autostart folder once
    return true;
  }();
  (void)folderMade;

  CheckReadAnyEntry(autostart, input);
  CheckPath(autostart, input);
  autostart.DeleteValue();
  return 0;
}
