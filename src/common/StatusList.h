#pragma once

#include <string>
#include <vector>

// The lines of the main window's status list: two links to the service's pages, the address
// line, a heading and one status line per configured domain. Every line is a Windows-1251
// markup fragment; the view turns them into what the user sees.
namespace pelmiro {

class TStatusList {
 public:
  // Fixed lines, numbered from 0.
  static constexpr int kLogoLine = 0;
  static constexpr int kDonationLine = 1;
  static constexpr int kAddressLine = 3;
  static constexpr int kFirstDomainLine = 6;

  TStatusList(std::string homePageUrl, std::string donationUrl);

  const std::vector<std::string>& Lines() const { return lines_; }

  // Line 3 becomes the address prefix followed by `text` (markup).
  void ShowAddress(const std::string& text);

  // Drops every domain line and builds them anew from `domains`: one line per entry that is
  // not the placeholder, or the hint line when there is none. Earlier statuses are lost.
  void RebuildDomainLines(const std::vector<std::string>& domains);

  // Sets the status line of entry `index` of `domains`; returns the list line changed, or -1
  // when there is none (no such entry, or a placeholder entry that has no line).
  int SetDomainStatus(const std::vector<std::string>& domains, int index,
                      const std::string& markup);

  // The line that shows entry `index` since the last rebuild, or -1.
  int LineOfEntry(int index) const;

 private:
  std::vector<std::string> lines_;
  // Placeholder entries get no line, so an entry's line is not simply 6 + its index: the
  // rebuild records where each entry went (-1 for none).
  std::vector<int> entry_lines_;
};

// The service's web pages linked from the status list and the About box.
std::string HomePageUrl(const std::string& serviceHost);  // "http://" + host + "/"
std::string DonationUrl(const std::string& serviceHost);  // "http://" + host + "/donate"

}  // namespace pelmiro
