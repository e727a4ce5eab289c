#include "common/StatusList.h"

#include <utility>

#include "common/Texts.h"

namespace pelmiro {
namespace {
const std::string DomainNameOpen = "<font color=\"#03C4FC\">";
const std::string DomainNameClose = "</font>: ";
}  // namespace

TStatusList::TStatusList(std::string homePageUrl, std::string donationUrl) {
  Lines_ = {
      "<a href=\"" + std::move(homePageUrl) + "\"><img src=\"logo\" alignment=\"middle\"></a>",
      "<a href=\"" + std::move(donationUrl) + "\">" + text::SupportProject + "</a>",
      "",
      text::InitialAddress,
      "",
      text::DomainsHeading,
  };
}

void TStatusList::ShowAddress(const std::string& text) {
  Lines_[AddressLine] = text::AddressPrefix + text;
}

void TStatusList::RebuildDomainLines(const std::vector<std::string>& domains) {
  Lines_.resize(FirstDomainLine);
  EntryLines_.assign(domains.size(), -1);
  int added = 0;
  for (std::size_t i = 0; i < domains.size(); ++i) {
    const std::string& name = domains[i];
    if (name == text::DomainPlaceholder) continue;
    EntryLines_[i] = static_cast<int>(Lines_.size());
    Lines_.push_back(name.empty() ? text::NoDataEmptyName
                                  : DomainNameOpen + name + text::NoDataSuffix);
    ++added;
  }
  if (added == 0) Lines_.push_back(text::AddDomainsHint);
}

int TStatusList::LineOfEntry(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= EntryLines_.size()) return -1;
  return EntryLines_[static_cast<std::size_t>(index)];
}

int TStatusList::SetDomainStatus(const std::vector<std::string>& domains, int index,
                                 const std::string& markup) {
  if (index < 0 || static_cast<std::size_t>(index) >= domains.size()) return -1;
  const int line = LineOfEntry(index);
  if (line < 0 || static_cast<std::size_t>(line) >= Lines_.size()) return -1;
  const std::string& name = domains[static_cast<std::size_t>(index)];
  Lines_[static_cast<std::size_t>(line)] =
      name.empty() ? text::NoDataEmptyName : DomainNameOpen + name + DomainNameClose + markup;
  return line;
}

std::string HomePageUrl(const std::string& serviceHost) { return "http://" + serviceHost + "/"; }

std::string DonationUrl(const std::string& serviceHost) {
  return "http://" + serviceHost + "/donate";
}

}  // namespace pelmiro
