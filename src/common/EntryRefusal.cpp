#include "common/EntryRefusal.h"

#include <algorithm>

#include "common/Cp1251Case.h"
#include "common/Texts.h"

namespace pelmiro {
namespace {

std::optional<TEntryRefusal> Name(const std::string* reason, bool keepsEditor = false) {
  return TEntryRefusal{reason, TEntryBox::Name, keepsEditor};
}

std::optional<TEntryRefusal> Password(const std::string* reason) {
  return TEntryRefusal{reason, TEntryBox::Password, true};
}

}  // namespace

bool EntryHasOwnPassword(const std::string& name, const std::string& password) {
  return name != text::DomainPlaceholder || password != text::PasswordPlaceholder;
}

std::optional<TEntryRefusal> RefuseEntryEdit(const TEntryEdit& edit,
                                             const std::vector<std::string>& otherNames) {
  if (!edit.Name) return Name(&text::kNameRefusedCharacter);
  const std::string& name = *edit.Name;
  if (name.size() > kEntryMaxChars) return Name(&text::kNameRefusedTooLong, true);
  const auto visible = [](char c) { return static_cast<unsigned char>(c) > 32; };
  // The untouched placeholder is no name yet: asking for one says more than "no spaces".
  if (std::none_of(name.begin(), name.end(), visible) || name == text::DomainPlaceholder)
    return Name(&text::kNameRefusedEmpty);
  if (name.find(' ') != std::string::npos) return Name(&text::kNameRefusedSpace);
  // An entry is stored as a line name=password, split at the first '='.
  if (name.find('=') != std::string::npos) return Name(&text::kNameRefusedEquals);
  // Domain names do not depend on letter case: one domain under two spellings would be updated
  // twice in every run.
  const auto same = [&name](const std::string& other) {
    return Cp1251EqualIgnoringCase(other, name);
  };
  if (std::any_of(otherNames.begin(), otherNames.end(), same))
    return Name(&text::kNameRefusedTaken);

  if (!edit.Password) return Password(&text::kPasswordBadCharacter);
  if (edit.Password->size() > kEntryMaxChars) return Password(&text::kPasswordRefusedTooLong);
  if (edit.Password->empty() && edit.NeedsPassword) return Password(&text::kPasswordRefusedMissing);
  return std::nullopt;
}

std::string RefusalText(const TEntryRefusal& refusal, bool editorStays) {
  if (!editorStays) return *refusal.Reason;
  return *refusal.Reason + "\n" +
         (refusal.Box == TEntryBox::Name ? text::kNameRefusedFixOrEscape
                                         : text::kPasswordRefusedFixOrEscape);
}

}  // namespace pelmiro
