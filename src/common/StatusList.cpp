/*
 * Keeps the status list's lines as markup strings. The constructor fills the six fixed lines and
 * ShowAddress rewrites the address line. RebuildDomainLines appends one line per named entry and
 * records in entry_lines_ where each one went, and SetDomainStatus uses that record to find the
 * line to replace.
 */
#include "common/StatusList.h"

#include <utility>

#include "common/Texts.h"

namespace pelmiro {
namespace {
// Opens the coloured domain name; kDomainNameClose or text::kNoDataSuffix closes it.
const std::string kDomainNameOpen = "<font color=\"#03C4FC\">";
const std::string kDomainNameClose = "</font>: ";
}  // namespace

TStatusList::TStatusList(std::string homePageUrl, std::string donationUrl) {
  lines_ = {
      "<a href=\"" + std::move(homePageUrl) + "\"><img src=\"logo\" alignment=\"middle\"></a>",
      "<a href=\"" + std::move(donationUrl) + "\">" + text::kSupportProject + "</a>",
      "",
      text::kInitialAddress,
      "",
      text::kDomainsHeading,
  };
}

void TStatusList::ShowAddress(const std::string& text) {
  lines_[kAddressLine] = text::kAddressPrefix + text;
}

void TStatusList::RebuildDomainLines(const std::vector<std::string>& domains) {
  lines_.resize(kFirstDomainLine);
  entry_lines_.assign(domains.size(), -1);
  int added = 0;
  for (std::size_t i = 0; i < domains.size(); ++i) {
    const std::string& name = domains[i];
    // E.g. domains {a, placeholder, b} give entry_lines_ {6, -1, 7}.
    if (name == text::DomainPlaceholder) continue;
    entry_lines_[i] = static_cast<int>(lines_.size());
    lines_.push_back(name.empty() ? text::kNoDataEmptyName
                                  : kDomainNameOpen + name + text::kNoDataSuffix);
    ++added;
  }
  if (added == 0) lines_.push_back(text::kAddDomainsHint);
}

int TStatusList::LineOfEntry(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entry_lines_.size()) return -1;
  return entry_lines_[static_cast<std::size_t>(index)];
}

int TStatusList::SetDomainStatus(const std::vector<std::string>& domains, int index,
                                 const std::string& markup) {
  // `domains` must be the list of the last rebuild; otherwise the name read here and the recorded
  // line disagree.
  if (index < 0 || static_cast<std::size_t>(index) >= domains.size()) return -1;
  const int line = LineOfEntry(index);
  if (line < 0 || static_cast<std::size_t>(line) >= lines_.size()) return -1;
  const std::string& name = domains[static_cast<std::size_t>(index)];
  // An empty name shows the no-data text and drops `markup`.
  lines_[static_cast<std::size_t>(line)] =
      name.empty() ? text::kNoDataEmptyName : kDomainNameOpen + name + kDomainNameClose + markup;
  return line;
}

std::string HomePageUrl(const std::string& serviceHost) { return "http://" + serviceHost + "/"; }

std::string DonationUrl(const std::string& serviceHost) {
  return "http://" + serviceHost + "/donate";
}

}  // namespace pelmiro
