/*
 * Holds an INI file as its lines, so that a save gives back all it did not change: lines before
 * the first header go to preamble_, and each section keeps its header text and lines. Each line
 * keeps its text and, when it holds '=', its trimmed key and value. first_ maps a lower-cased
 * section name to the index of its first occurrence. Name lookups go through it and ignore ASCII
 * case, so of repeated sections only the first is read or written by name. Methods that insert,
 * erase or move sections rebuild first_ with Reindex, and UpdateFile writes Text() atomically with
 * mode 0600.
 */
#include "platform/IniFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "common/Errors.h"
#include "platform/FileIo.h"

namespace pelmiro {
namespace {

// Only spaces and tabs are trimmed; a line made only of them gives an empty string.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  std::optional<std::string> text = ReadRegularFile(path_);
  // A file that is there but cannot be read is no empty file: saved over, it would be lost.
  struct stat info {};
  if (!text && stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    throw TPelmiroError("Unable to read " + path_);
  }
  // When no text was read, the file parses as empty, with no sections.
  Parse(std::move(text).value_or(""));
}

// Only ASCII letters fold, so names that differ in other bytes never match.
bool TIniFile::SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

void TIniFile::Parse(std::string text) {
  // The byte-order mark some editors put first (an editor that keeps one and adds its own: two)
  // would make the first section's line no header.
  while (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  for (const std::string& line : SplitFileLines(text)) {
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const auto close = trimmed.find(']');
      // The name is what lies between '[' and the first ']', trimmed; with no ']' it runs to the
      // line's end, so "[ Main" gives "Main". Text after ']' survives only in the header.
      const std::string name =
          Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // try_emplace keeps the earlier index, so a repeated section is written back by Text but
      // never found by name.
      first_.try_emplace(LowerAscii(name), sections_.size());
      sections_.push_back(TSection{line, name, {}});
      continue;
    }
    TLine entry;
    entry.text = line;
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
      // A line such as "=x" has an empty key and never matches.
      entry.is_key = !entry.key.empty();
    }
    if (sections_.empty()) {
      // Preamble lines keep only their text: keys there are never read.
      preamble_.push_back(line);
    } else {
      sections_.back().lines.push_back(std::move(entry));
    }
  }
}

void TIniFile::Reindex() {
  first_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    first_.try_emplace(LowerAscii(sections_[i].name), i);
  }
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
  const auto found = first_.find(LowerAscii(name));
  return found == first_.end() ? nullptr : &sections_[found->second];
}

// The non-const overload changes nothing, so the cast only shares its lookup.
const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
  return const_cast<TIniFile*>(this)->FindSection(name);
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& section : sections_) names.push_back(section.name);
  return names;
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const TSection* found = FindSection(section);
  if (!found) return def;
  for (const auto& line : found->lines) {
    if (line.is_key && SameName(line.key, key)) return line.value;
  }
  return def;
}

// Goes by position in ReadSections order, so it also reaches repeated sections that name lookups
// miss.
std::optional<std::string> TIniFile::ReadStringAt(std::size_t index, const std::string& key) const {
  if (index >= sections_.size()) return std::nullopt;
  for (const auto& line : sections_[index].lines) {
    if (line.is_key && SameName(line.key, key)) return line.value;
  }
  return std::nullopt;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  TSection* found = FindSection(section);
  if (!found) {
    first_.emplace(LowerAscii(section), sections_.size());
    sections_.push_back(TSection{"[" + section + "]", section, {}});
    found = &sections_.back();
  }
  for (auto& line : found->lines) {
    if (line.is_key && SameName(line.key, key)) {
      line.value = value;
      // The rewritten line loses its spacing, so " Port = 1 " becomes "Port=2", with the key spelt
      // as in the file.
      line.text = line.key + "=" + value;
      return;
    }
  }
  // New keys go after the section's last non-blank line, so blank lines that separate it from
  // the next section stay where they are.
  auto at = found->lines.end();
  while (at != found->lines.begin() && Trim(std::prev(at)->text).empty()) --at;
  // Given lines "a=1", "", "", the new key lands second, ahead of both blank lines.
  found->lines.insert(at, TLine{true, key, value, key + "=" + value});
}

void TIniFile::PlaceSectionAfter(const std::string& section, const std::string& after) {
  const std::string name = LowerAscii(section);
  const std::string anchor = LowerAscii(after);
  const bool exists = first_.contains(name);
  if (!first_.contains(anchor)) {
    // Without the anchor, a new section goes to the end and an existing one stays where it is.
    if (!exists) {
      first_.emplace(name, sections_.size());
      sections_.push_back(TSection{"[" + section + "]", section, {}});
    }
    return;
  }
  const auto at = [this](const std::string& key) {
    return sections_.begin() + static_cast<std::ptrdiff_t>(first_.at(key));
  };
  if (!exists) {
    const auto made = sections_.insert(at(anchor) + 1, TSection{"[" + section + "]", section, {}});
    if (made + 1 == sections_.end()) {
      first_.emplace(name, sections_.size() - 1);  // at the end, as usual: nothing else moved
    } else {
      Reindex();
    }
    return;
  }
  // When one of repeated sections moves, the next becomes the first: go on until the first
  // stands after the anchor.
  while (at(name) < at(anchor)) {
    const auto from = at(name);
    // This moves the first occurrence to just after the anchor. For [B, X, A] with B placed after
    // A, it gives [X, A, B]. A section already after its anchor is not moved.
    std::rotate(from, from + 1, at(anchor) + 1);
    Reindex();
  }
}

void TIniFile::EraseSection(const std::string& section) {
  // Every section of that name goes, repeats included.
  std::erase_if(sections_, [&](const TSection& s) { return SameName(s.name, section); });
  Reindex();
}

// Only the first occurrence of each listed name survives. Given keep {"A"}, sections [a, B, A]
// become [a]. The preamble is untouched.
void TIniFile::EraseSectionsExcept(const std::vector<std::string>& keep) {
  std::unordered_map<std::string, bool> seen;  // lower-case name -> kept once already
  for (const auto& name : keep) seen.emplace(LowerAscii(name), false);
  std::erase_if(sections_, [&](const TSection& s) {
    const auto found = seen.find(LowerAscii(s.name));
    if (found == seen.end() || found->second) return true;
    found->second = true;
    return false;
  });
  Reindex();
}

// Every line ends in '\n', so a file that lacked a final newline gains one, and CR line ends are
// saved as LF.
std::string TIniFile::Text() const {
  std::string text;
  for (const auto& line : preamble_) text += line + '\n';
  for (const auto& section : sections_) {
    text += section.header + '\n';
    for (const auto& line : section.lines) text += line.text + '\n';
  }
  return text;
}

void TIniFile::UpdateFile() const {
  // Mode 0600 keeps the file readable only by its owner.
  if (!WriteFileAtomically(path_, Text(), 0600)) {
    throw TPelmiroError("Unable to write to " + path_);
  }
}

}  // namespace pelmiro
