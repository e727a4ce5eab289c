/*
 * Tests conversion between dotted IPv4 text and a signed 32-bit value whose lowest byte holds the
 * first octet, and that text which is no address gives kNoAddress.
 */
#include "common/IpText.h"

#include <gtest/gtest.h>

namespace pelmiro {
namespace {

TEST(IpText, LowestByteIsTheFirstOctet) {
  struct Case {
    std::int32_t value;
    const char* text;
  } cases[] = {
      {-1, "255.255.255.255"},
      {2130706433, "1.0.0.127"},
      {0x0A01A8C0, "192.168.1.10"},
      {0, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IpAddrToText(c.value), c.text);
    EXPECT_EQ(TextToIpAddr(c.text), c.value) << c.text;
  }
}

TEST(IpText, LastOctetOf128OrMoreIsNegative) {
  // The last octet lands in the top byte, so 200 sets the sign bit.
  EXPECT_LT(TextToIpAddr("10.0.0.200"), 0);
  EXPECT_EQ(IpAddrToText(TextToIpAddr("10.0.0.200")), "10.0.0.200");
}

TEST(IpText, TextThatIsNoAddressGivesMinusOne) {
  for (const char* text : {"", "abc", "1.2.3.4.5", "300.1.1.1"})
    EXPECT_EQ(TextToIpAddr(text), kNoAddress) << text;
}

}  // namespace
}  // namespace pelmiro
