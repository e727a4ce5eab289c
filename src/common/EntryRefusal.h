#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelmiro {

// The most characters of a domain's name or of its password: a record of the settings file holds
// no more.
inline constexpr std::size_t kEntryMaxChars = 16;

// One edit of a domain entry as the user typed it, in Windows-1251 bytes; nothing stands for a
// text with a character that the code page cannot hold.
struct TEntryEdit {
  std::optional<std::string> Name;
  std::optional<std::string> Password;  // empty: not typed, the entry keeps its password
  bool NeedsPassword = false;           // the entry has no password of its own yet
};

enum class TEntryBox { Name, Password };

// Why an edit is not taken, and what to do about it.
struct TEntryRefusal {
  const std::string* Reason;  // one of the texts
  TEntryBox Box;              // the box at fault
  // The edit must be corrected, not dropped, however it was committed: dropping it would lose a
  // name or password that the user typed, or keep an entry without a password.
  bool KeepsEditor;
};

// False for the entry that "Добавить" makes, both placeholders still in it: its password is none
// of the user's, and an edit of it must bring one (TEntryEdit::NeedsPassword).
bool EntryHasOwnPassword(const std::string& name, const std::string& password);

// Nothing when the edit is taken. `otherNames` are the names of the other entries; a name that
// one of them has, letter case aside, is taken. The name is checked first.
std::optional<TEntryRefusal> RefuseEntryEdit(const TEntryEdit& edit,
                                             const std::vector<std::string>& otherNames);

// What the user is told: the reason and, when the editor stays open, how to go on from there.
std::string RefusalText(const TEntryRefusal& refusal, bool editorStays);

}  // namespace pelmiro
