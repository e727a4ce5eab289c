/*
 * Tests TStatusList, a list of display lines. Six fixed lines hold two links, a blank, the address
 * line, a blank and a heading; one line per named domain follows them. RebuildDomainLines replaces
 * the domain lines from the entries. SetDomainStatus rewrites one domain's line and returns its
 * index. ShowAddress rewrites the address line only.
 */
#include "common/StatusList.h"

#include <gtest/gtest.h>

#include "common/Cp1251.h"
#include "common/Texts.h"

namespace pelmiro {
namespace {

using TLines = std::vector<std::string>;

const std::string Home = "http://qinsor.test/";
const std::string Donate = "http://qinsor.test/donate";

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// A domain line before any status: the name as given, then a gray no-data text.
std::string DomainLine(const std::string& name) {
  return "<font color=\"#03C4FC\">" + name + W("</font>: <font color=\"clGray\">нет данных</font>");
}
// Shown for an entry with an empty name, in place of a domain line.
const std::string EmptyNameLine = W("<font color=\"clGray\">Нет данных</font>");
// The single line shown when no entry has a usable name.
const std::string HintLine = W("<font color=\"clGray\">Добавьте домены через настройки</font>");

TLines FixedLines() {
  return {
      "<a href=\"http://qinsor.test/\"><img src=\"logo\" alignment=\"middle\"></a>",
      W("<a href=\"http://qinsor.test/donate\">Поддержать проект</a>"),
      "",
      W("IP-адрес: 127.0.0.1"),
      "",
      W("Статус доменов:"),
  };
}

TLines With(TLines lines, const TLines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(StatusList, StartsWithTheSixFixedLines) {
  const TStatusList list(Home, Donate);
  EXPECT_EQ(list.Lines(), FixedLines());
}

TEST(StatusList, ServicePagesAreFormedFromTheHost) {
  EXPECT_EQ(HomePageUrl("qinsor.test"), Home);
  EXPECT_EQ(DonationUrl("qinsor.test"), Donate);
  EXPECT_EQ(HomePageUrl("127.0.0.1:8080"), "http://127.0.0.1:8080/");
}

TEST(StatusList, RebuildBuildsOneLinePerConfiguredDomainOrTheHint) {
  // Placeholder entries get no line, and when none is left the hint takes the place of all domain
  // lines; names are not escaped.
  const std::string& P = text::DomainPlaceholder;
  const struct {
    const char* Case;
    TLines Domains;
    TLines DomainLines;
  } cases[] = {
      {"first run: only the placeholder", {P}, {HintLine}},
      {"no entry at all", {}, {HintLine}},
      {"an empty name and a name", {"", "d.test"}, {EmptyNameLine, DomainLine("d.test")}},
      {"placeholders give no line",
       {P, "a.test", P, "b.test"},
       {DomainLine("a.test"), DomainLine("b.test")}},
      {"names go in unchanged", {W("домен<b>")}, {DomainLine(W("домен<b>"))}},
  };
  for (const auto& c : cases) {
    TStatusList list(Home, Donate);
    list.RebuildDomainLines(c.Domains);
    EXPECT_EQ(list.Lines(), With(FixedLines(), c.DomainLines)) << c.Case;
  }
}

TEST(StatusList, RebuildReplacesEverythingItBuiltBefore) {
  TStatusList list(Home, Donate);
  const TLines domains{"a.test", "b.test"};
  list.RebuildDomainLines(domains);
  const TLines once = list.Lines();
  list.SetDomainStatus(domains, 0, text::kOkStatus);
  list.ShowAddress("1.2.3.4");
  list.RebuildDomainLines(domains);
  list.RebuildDomainLines(domains);
  TLines expected = once;
  // Rebuilding drops the status set before but keeps the address shown, and rebuilding twice gives
  // the same lines as once.
  expected[3] = W("IP адрес: 1.2.3.4");
  EXPECT_EQ(list.Lines(), expected);

  // Only placeholders left after a save: the hint comes back.
  list.RebuildDomainLines({text::DomainPlaceholder});
  // Six fixed lines plus the hint.
  EXPECT_EQ(list.Lines().size(), 7u);
  EXPECT_EQ(list.Lines()[6], HintLine);
  list.RebuildDomainLines({});
  EXPECT_EQ(list.Lines().size(), 7u);
  EXPECT_EQ(list.Lines()[6], HintLine);
}

TEST(StatusList, StatusLandsOnItsOwnDomainLineBehindPlaceholders) {
  const std::string& P = text::DomainPlaceholder;
  const TLines domains{P, "a.test", P, "b.test"};
  TStatusList list(Home, Donate);
  list.RebuildDomainLines(domains);

  // The index counts all entries, placeholders included, while the returned line counts only named
  // ones: entry 3 is the second named one, so 6 + 1 = 7.
  EXPECT_EQ(list.SetDomainStatus(domains, 3, text::kOkStatus), 7);
  EXPECT_EQ(list.SetDomainStatus(domains, 1, text::kUpdatingStatus), 6);
  EXPECT_EQ(list.Lines(), With(FixedLines(), {W("<font color=\"#03C4FC\">a.test</font>: <font "
                                                "color=\"#C6C7C9\">обновляется...</font>"),
                                              W("<font color=\"#03C4FC\">b.test</font>: <font "
                                                "color=\"clGreen\">успешно обновлено</font>")}));
}

TEST(StatusList, StatusForALineThatDoesNotExistChangesNothing) {
  const std::string& P = text::DomainPlaceholder;
  TLines domains{P, "a.test"};
  TStatusList list(Home, Donate);
  list.RebuildDomainLines(domains);
  const TLines before = list.Lines();
  // Out-of-range indices and placeholder entries have no line, so each call returns -1 and leaves
  // the lines alone.
  for (int index : {-1, 0 /* placeholder */, 2, 100}) {
    EXPECT_EQ(list.SetDomainStatus(domains, index, text::kOkStatus), -1) << index;
  }
  // An entry added after the last rebuild has no line yet.
  domains.push_back("late.test");
  EXPECT_EQ(list.SetDomainStatus(domains, 2, text::kOkStatus), -1);
  EXPECT_EQ(list.Lines(), before);

  // Before the first rebuild there are no domain lines at all.
  TStatusList fresh(Home, Donate);
  EXPECT_EQ(fresh.SetDomainStatus({"a.test"}, 0, text::kOkStatus), -1);
  EXPECT_EQ(fresh.Lines(), FixedLines());
}

TEST(StatusList, EmptyNameShowsNoDataWhateverTheStatus) {
  const TLines domains{"", "a.test"};
  TStatusList list(Home, Donate);
  list.RebuildDomainLines(domains);
  // The line index is returned, but the line keeps the no-data text.
  EXPECT_EQ(list.SetDomainStatus(domains, 0, text::kBadPasswordStatus), 6);
  EXPECT_EQ(list.Lines()[6], EmptyNameLine);
  EXPECT_EQ(list.Lines()[7], DomainLine("a.test"));
}

TEST(StatusList, ShowAddressRewritesOnlyTheAddressLine) {
  TStatusList list(Home, Donate);
  list.RebuildDomainLines({"a.test"});
  TLines expected = list.Lines();
  // The text goes in as given, markup and all; the domain lines stay.
  list.ShowAddress(W("нет адреса<br>строка 2<br>строка 3"));
  expected[3] = W("IP адрес: нет адреса<br>строка 2<br>строка 3");
  EXPECT_EQ(list.Lines(), expected);
}

}  // namespace
}  // namespace pelmiro
