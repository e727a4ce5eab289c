#include "settings/IniFile.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/Errors.h"
#include "platform/FileIo.h"

namespace pelmiro {
namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// Calls `visit` with each line of `body` (every line ended by '\n'), without its '\n', until it
// returns true; the line it stopped at (a view into `body`), if any.
template <typename TVisit>
std::optional<std::string_view> FindLine(std::string_view body, TVisit visit) {
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t end = body.find('\n', pos);
    const std::string_view line = body.substr(pos, end - pos);
    if (visit(line)) return line;
    pos = end + 1;
  }
  return std::nullopt;
}

// The line of `body` that holds `key`: text before the first '=' that, trimmed, is the key.
std::optional<std::string_view> FindKey(std::string_view body, std::string_view key) {
  if (key.empty()) return std::nullopt;  // a line without a key is no key line
  return FindLine(body, [key](std::string_view line) {
    const auto eq = line.find('=');
    return eq != std::string_view::npos && TIniFile::SameName(Trim(line.substr(0, eq)), key);
  });
}

// Where `line`, a view into `body`, starts in it.
std::size_t OffsetIn(const std::string& body, std::string_view line) {
  return static_cast<std::size_t>(line.data() - body.data());
}

std::string ValueOf(std::string_view line) {
  return std::string(Trim(line.substr(line.find('=') + 1)));
}

}  // namespace

TIniFile::TIniFile(std::string path, TLimits limits) : path_(std::move(path)) {
  TFileRead file = ReadRegularFile(path_, limits.Bytes);
  switch (file.State) {
    case TFileRead::TState::Read:
      break;
    case TFileRead::TState::Missing:
    case TFileRead::TState::NotRegular:
      return;
    case TFileRead::TState::Unreadable:
      // A file that is there but cannot be read is no empty file: saved over, it would be lost.
      throw TPelmiroError("Unable to read " + path_);
    case TFileRead::TState::TooLarge:
      // Nor is one larger than any this program writes: never read, never saved over.
      throw TPelmiroError("Unable to read " + path_ + ": the file is larger than " +
                          FileSizeText(limits.Bytes));
  }
  Parse(file.Bytes, limits.Sections);
}

bool TIniFile::SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

void TIniFile::Parse(std::string_view text, std::size_t maxSections) {
  // The byte-order mark some editors put first (an editor that keeps one and adds its own: two)
  // would make the first section's line no header.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string* body = &preamble_;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (!trimmed.starts_with('[')) {
      body->append(line);
      body->push_back('\n');
      continue;
    }
    if (sections_.size() == maxSections) {
      throw TPelmiroError("Unable to read " + path_ + ": the file holds more than " +
                          std::to_string(maxSections) + " sections");
    }
    const auto close = trimmed.find(']');
    std::string name(Trim(
        trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    first_.try_emplace(LowerAscii(name), sections_.size());
    sections_.push_back(TSection{std::string(line), std::move(name), {}});
    body = &sections_.back().Body;
  }
}

void TIniFile::Reindex() {
  first_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    first_.try_emplace(LowerAscii(sections_[i].Name), i);
  }
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
  const auto found = first_.find(LowerAscii(name));
  return found == first_.end() ? nullptr : &sections_[found->second];
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
  return const_cast<TIniFile*>(this)->FindSection(name);
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& section : sections_) names.push_back(section.Name);
  return names;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const TSection* found = FindSection(section);
  if (!found) return def;
  const auto line = FindKey(found->Body, key);
  return line ? ValueOf(*line) : def;
}

std::optional<std::string> TIniFile::ReadStringAt(std::size_t index, const std::string& key) const {
  if (index >= sections_.size()) return std::nullopt;
  const auto line = FindKey(sections_[index].Body, key);
  if (!line) return std::nullopt;
  return ValueOf(*line);
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  TSection* found = FindSection(section);
  if (!found) {
    first_.emplace(LowerAscii(section), sections_.size());
    sections_.push_back(TSection{"[" + section + "]", section, {}});
    found = &sections_.back();
  }
  std::string& body = found->Body;
  if (const auto line = FindKey(body, key)) {
    // The key keeps its spelling; the blanks around it and the old value go.
    const std::string written = std::string(Trim(line->substr(0, line->find('=')))) + "=" + value;
    body.replace(OffsetIn(body, *line), line->size(), written);
    return;
  }
  // New keys go after the section's last non-blank line, so blank lines that separate it from
  // the next section stay where they are.
  std::size_t at = 0;
  FindLine(body, [&body, &at](std::string_view line) {
    if (!Trim(line).empty()) at = OffsetIn(body, line) + line.size() + 1;
    return false;
  });
  body.insert(at, key + "=" + value + "\n");
}

void TIniFile::PlaceSectionAfter(const std::string& section, const std::string& after) {
  const std::string name = LowerAscii(section);
  const std::string anchor = LowerAscii(after);
  const bool exists = first_.contains(name);
  if (!first_.contains(anchor)) {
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
    std::rotate(from, from + 1, at(anchor) + 1);
    Reindex();
  }
}

void TIniFile::EraseSection(const std::string& section) {
  std::erase_if(sections_, [&](const TSection& s) { return SameName(s.Name, section); });
  Reindex();
}

void TIniFile::EraseSectionsExcept(const std::vector<std::string>& keep) {
  std::unordered_map<std::string, bool> seen;  // lower-case name -> kept once already
  for (const auto& name : keep) seen.emplace(LowerAscii(name), false);
  std::erase_if(sections_, [&](const TSection& s) {
    const auto found = seen.find(LowerAscii(s.Name));
    if (found == seen.end() || found->second) return true;
    found->second = true;
    return false;
  });
  Reindex();
}

std::string TIniFile::Text() const {
  std::size_t size = preamble_.size();
  for (const auto& section : sections_) size += section.Header.size() + 1 + section.Body.size();
  std::string text;
  text.reserve(size);
  text += preamble_;
  for (const auto& section : sections_) {
    text += section.Header;
    text += '\n';
    text += section.Body;
  }
  return text;
}

void TIniFile::UpdateFile() const {
  if (!WriteFileAtomically(path_, Text(), 0600)) {
    throw TPelmiroError("Unable to write to " + path_);
  }
}

}  // namespace pelmiro
