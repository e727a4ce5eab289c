// The "getip" link: the query's reply becomes the address, shown as text, and a failure changes
// nothing.
#include "update/AddressQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeService.h"
#include "RecordingReports.h"
#include "common/MarkupText.h"
#include "common/Texts.h"

namespace pelmiro {
namespace {

using test::AddressEvent;
using test::NotifyEvent;
using test::TFakeReply;
using test::TFakeService;

// Each case checks that the reply body becomes the current address byte for byte, untrimmed and
// unescaped, even when it is empty or ends in CR LF. Only the address line shows the escaped form,
// c.Shown, while the notice carries the raw body.
TEST(AddressQuery, TheWholeBodyBecomesTheAddress) {
  const struct {
    const char* Name;
    std::string Body;
    std::string Shown;
  } cases[] = {
      {"address", "1.2.3.4", "1.2.3.4"},
      {"empty body", "", ""},
      {"trailing line break kept", "1.2.3.4\r\n", "1.2.3.4\r\n"},
      {"markup shown as text", "<img src=\"x\">", "&lt;img src=&quot;x&quot;&gt;"},
  };
  for (const auto& c : cases) {
    TFakeService service({TFakeReply::Text(200, c.Body)});
    THttpClient client(service.HostPort());
    TAddressState address;
    // A different address is set first, so every case, the empty body included, shows that the
    // reply replaced it rather than leaving it alone.
    address.SetCurrentIp("5.6.7.8");
    test::TRecordingReports reports;

    EXPECT_TRUE(RunAddressQuery("getip", client, address, reports)) << c.Name;

    EXPECT_EQ(address.CurrentIp(), c.Body) << c.Name;
    // Exactly two events are expected, in this order: the address line with the query link suffix,
    // then an info notice built from the unescaped body.
    EXPECT_EQ(reports.Events,
              (std::vector<std::string>{
                  AddressEvent(c.Shown + text::kQueryLinkSuffix),
                  NotifyEvent(text::kModemAddressNotice + c.Body, text::kInfoTitle, 1)}))
        << c.Name;
    const auto requests = service.Requests();
    // A successful query sends exactly one request, a GET.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    // An address taken from the query leaves IpFromServer false.
    EXPECT_FALSE(address.IpFromServer);
  }
}

// Both bodies fill the client's reply limit and must still be accepted. The all-break body shows
// that line breaks count as characters when the address line is cut, rather than being dropped
// first.
TEST(AddressQuery, AHugeBodyIsCutInTheAddressLineButKeptWhole) {
  const std::string digits(THttpClient::kMaxReplyBytes, '7');
  const std::string breaks(THttpClient::kMaxReplyBytes, '\n');
  for (const std::string& body : {digits, breaks}) {
    TFakeService service({TFakeReply::Text(200, body)});
    THttpClient client(service.HostPort());
    TAddressState address;
    test::TRecordingReports reports;

    EXPECT_TRUE(RunAddressQuery("getip", client, address, reports));

    // Compared without printing: a diff of megabytes would swamp the report.
    EXPECT_TRUE(address.CurrentIp() == body) << address.CurrentIp().size() << " bytes";
    ASSERT_EQ(reports.Events.size(), 2u);
    // The address line is cut to kAddressLineMaxChars before the ellipsis and suffix are added, so
    // its length stays small however large the body is.
    ASSERT_LT(reports.Events[0].size(), 200u);
    EXPECT_EQ(reports.Events[0], AddressEvent(body.substr(0, kAddressLineMaxChars) +
                                              text::kEllipsis + text::kQueryLinkSuffix));
    // The notice carries the text whole; the window cuts every notice.
    EXPECT_TRUE(reports.Events[1] ==
                NotifyEvent(text::kModemAddressNotice + body, text::kInfoTitle, 1));
  }
}

// Only the exact, case-sensitive "getip" asks the service. Other case, surrounding spaces, an
// empty anchor or a longer one are passed over, yet each call still returns true.
TEST(AddressQuery, OnlyTheExactAnchorAsks) {
  TFakeService service({TFakeReply::Text(200, "1.2.3.4")});
  THttpClient client(service.HostPort());
  TAddressState address;
  address.SetCurrentIp("5.6.7.8");
  test::TRecordingReports reports;

  for (const std::string anchor : {"GETIP", "getip ", " getip", "Getip", "", "getip2"}) {
    EXPECT_TRUE(RunAddressQuery(anchor, client, address, reports)) << anchor;
  }
  // One service, one state and one recorder are shared across all the anchors, so any single stray
  // request, event or address change fails the test.
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_TRUE(reports.Events.empty());
  EXPECT_EQ(address.CurrentIp(), "5.6.7.8");
}

TEST(AddressQuery, FailureChangesNothing) {
  TFakeReply silent = TFakeReply::Text(200, "1.2.3.4");
  // The reply sends nothing at all, so the read can only end by timing out.
  silent.StallAfter = 0;
  for (const TFakeReply& reply : {TFakeReply::Text(503, "1.2.3.4"), silent}) {
    TFakeService service({reply});
    THttpClient client(service.HostPort());
    // This keeps the silent case short: the timeout turns the stall into a failure that the run
    // reports by returning false.
    client.SetReadTimeout(300);
    TAddressState address;
    address.SetCurrentIp("5.6.7.8");
    test::TRecordingReports reports;

    EXPECT_FALSE(RunAddressQuery("getip", client, address, reports));

    // The preset address survives a failed query, and no event is recorded.
    EXPECT_EQ(address.CurrentIp(), "5.6.7.8");
    EXPECT_TRUE(reports.Events.empty());
  }
}

}  // namespace
}  // namespace pelmiro
