#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmiro {

// An ini file with the semantics of the classic profile functions: sections and keys are matched
// without regard to (ASCII) letter case, a key that exists is changed where it stands, a key or
// section written for the first time goes to the end of its section or of the file, and sections
// keep their order. Lines the layer does not understand are kept as they are.
//
// The file is read once, when the object is made: a missing file (or anything under its name
// that is not a regular file) reads as empty, a regular file that cannot be read throws
// TPelmiroError ("Unable to read <path>"), and so does one beyond the limits given ("Unable to
// read <path>: the file is larger than <limit>", or "...: the file holds more than <n>
// sections"), so that neither is ever saved over. A leading UTF-8 byte-order mark is skipped.
// Changes stay in memory until UpdateFile() writes the whole file at once. Names and values are
// byte strings without line breaks.
class TIniFile {
 public:
  // The most that a file read may hold.
  struct TLimits {
    std::size_t Bytes;
    std::size_t Sections;
  };

  TIniFile(std::string path, TLimits limits);

  const std::string& Path() const { return path_; }

  // Every section name in file order, repeats included.
  std::vector<std::string> ReadSections() const;

  // From the first section of that name; `def` when the section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // From the section at `index` in file order (see ReadSections); nothing when the key is missing.
  std::optional<std::string> ReadStringAt(std::size_t index, const std::string& key) const;

  // Into the first section of that name, creating the section or the key when needed.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Makes the first section named `section` stand after the first section named `after`: one
  // that stands somewhere after it already stays where it is, one that stands before it moves
  // (keys and all) to just after it, and a missing one is made, empty, just after it. Without a
  // section `after`, only a missing section is made, at the end of the file.
  void PlaceSectionAfter(const std::string& section, const std::string& after);
  // Removes every section of that name with its keys.
  void EraseSection(const std::string& section);
  // Removes every section whose name is not among `keep`, and every repeat of a name that is,
  // so that each name of `keep` stands at most once in the file.
  void EraseSectionsExcept(const std::vector<std::string>& keep);

  // Writes the whole file atomically with mode 0600: afterwards the file on disk is either the
  // old one or the new one, never a mixture. Throws TPelmiroError("Unable to write to " + path).
  void UpdateFile() const;
  // The file's text as UpdateFile() would write it.
  std::string Text() const;

  static bool SameName(std::string_view a, std::string_view b);

 private:
  struct TSection {
    std::string Header;  // the whole header line
    std::string Name;
    // The lines after the header, each ended by '\n': kept as one text, so that a file of many
    // short lines costs little more than its size. A key is looked up by going through them.
    std::string Body;
  };

  void Parse(std::string_view text, std::size_t maxSections);
  void Reindex();
  TSection* FindSection(const std::string& name);
  const TSection* FindSection(const std::string& name) const;

  std::string path_;
  std::string preamble_;  // the lines before the first section, each ended by '\n'
  std::vector<TSection> sections_;
  // Lower-case name -> index of the first section of that name; keeps large files linear.
  std::unordered_map<std::string, std::size_t> first_;
};

}  // namespace pelmiro
