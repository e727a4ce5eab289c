// The pure pieces of the exchange: digest, form encoding, reply lines, classification, and the
// escaping of service text for status markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "common/MarkupText.h"
#include "common/Texts.h"
#include "update/FormBody.h"
#include "update/Md5.h"
#include "update/ReplyLines.h"
#include "update/UpdateResult.h"

namespace pelmiro {
namespace {

using namespace std::string_literals;

// "тест" in Windows-1251.
const std::string CyrillicTest = "\xF2\xE5\xF1\xF2";

// Each digest must match as 32 lowercase hex characters, so uppercase output, or digesting a
// different byte form of the input, fails.
TEST(PasswordDigest, IsTheRfcDigestInLowerCaseHex) {
  const struct {
    std::string Input;
    std::string Digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // The stored bytes themselves are digested, not a UTF-8 form of them.
      {CyrillicTest, "98554ea0cb509620815fe5bf980246ec"},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordDigest(c.Input), c.Digest) << c.Input;
}

// Escaping works byte by byte. Space, control bytes, NUL, '*', '#', '[', ']', '%', '<', '>' and
// bytes from 0x81 upward become %XX in uppercase hex. '&', '=', '!', "-._+/?:", 0x7F and 0x80 pass
// through unchanged.
TEST(EncodeFormValue, EscapesExactlyTheListedBytes) {
  const struct {
    std::string Value;
    std::string Encoded;
  } cases[] = {
      {"myhost", "myhost"},
      {"my host", "my%20host"},
      {CyrillicTest, "%F2%E5%F1%F2"},
      {"a&b=c", "a&b=c"},
      {"A*B", "A%2AB"},
      {"x#y", "x%23y"},
      {"[z]", "%5Bz%5D"},
      {"%<>", "%25%3C%3E"},
      {"-._+/?:", "-._+/?:"},
      {"\x7F", "\x7F"},
      {"\x80", "\x80"},
      {"\x81", "%81"},
      {"\xFF", "%FF"},
      {"\x20", "%20"},
      {"\x21", "\x21"},
      {"\x01\t\r\n", "%01%09%0D%0A"},
      {"a\0b"s, "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeFormValue(c.Value), c.Encoded) << c.Value;
}

// The name is form-encoded, the password is replaced by its digest, and the three fields are
// joined in a fixed order. An empty password still sends the digest of the empty string.
TEST(BuildUpdateBody, JoinsTheThreeFieldsWithoutAnythingElse) {
  EXPECT_EQ(BuildUpdateBody("myhost", ""),
            "name=myhost&pass=d41d8cd98f00b204e9800998ecf8427e&action=update");
  EXPECT_EQ(BuildUpdateBody("my host", "secret"),
            "name=my%20host&pass=5ebe2294ecd0e0f08eab7690d2a6ee69&action=update");
  EXPECT_EQ(BuildUpdateBody("a&b=c", CyrillicTest),
            "name=a&b=c&pass=98554ea0cb509620815fe5bf980246ec&action=update");
}

// CR, LF and CR LF each end one line, but LF followed by CR counts as two breaks. A single
// trailing break adds no empty line. The first NUL ends the reply, while any text before it on
// that line is kept as a line. Spaces and tabs inside lines are kept.
TEST(SplitReplyLines, BreaksAtCrLfOrBothAndStopsAtNul) {
  using TLines = std::vector<std::string>;
  const struct {
    std::string Reply;
    TLines Lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {" a \r\n\tb\t", {" a ", "\tb\t"}},
      {"a\0b\nc"s, {"a"}},
      {"a\nb\0\nc"s, {"a", "b"}},
      {"\0a"s, {}},
      {"UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n", {"UPDATE OK", "1.2.3.4", "", "f1 f2"}},
      {"UPDATE OK\n1.2.3.4\n\nf1 f2\n", {"UPDATE OK", "1.2.3.4", "", "f1 f2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitReplyLines(c.Reply), c.Lines) << c.Reply;
}

// The keys are tried in a fixed order, not by where they appear in the line. So a password error
// beats UPDATE OK on the same line, and UPDATE OK beats SAME IP. Matching is case-sensitive, needs
// single spaces, and finds a key anywhere in the line.
TEST(ClassifyResponse, FirstKeyTextInOrderDecides) {
  const struct {
    std::string Line;
    TUpdateResult Result;
  } cases[] = {
      {"UPDATE OK", urOk},
      {"ERROR DOMAIN PASSWORD", urBadPassword},
      {"ERROR TIMEOUT", urTooOften},
      {"ERROR SAME IP", urSameIp},
      {"ERROR TEMPORARY UNAVAILABLE", urUnavailable},
      {"xx UPDATE OK yy", urOk},
      {"UPDATE OK ERROR DOMAIN PASSWORD", urBadPassword},
      {"ERROR SAME IP, UPDATE OK", urOk},
      {"ERROR TIMEOUT ERROR SAME IP", urTooOften},
      {"update ok", urUnknown},
      {"OK", urUnknown},
      {"UPDATE  OK", urUnknown},
      {"", urUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyResponse(c.Line), c.Result) << c.Line;
}

// Only '<', '>', '"' and '&' change, and '&' is escaped even when it already starts an entity.
// Line breaks, apostrophes and code-page bytes pass through as they are.
TEST(EscapeMarkupText, ShowsServiceTextLiterally) {
  const struct {
    std::string Text;
    std::string Escaped;
  } cases[] = {
      {"1.2.3.4", "1.2.3.4"},
      {"", ""},
      {"<a href=x>y</a>", "&lt;a href=x&gt;y&lt;/a&gt;"},
      {"<img src=\"x\">", "&lt;img src=&quot;x&quot;&gt;"},
      {"a&amp;b", "a&amp;amp;b"},
      {"1.2.3.4\r\n", "1.2.3.4\r\n"},
      {"'\xF2", "'\xF2"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMarkupText(c.Text), c.Escaped) << c.Text;
}

TEST(AddressLineText, CutsLongServiceTextAndShowsItLiterally) {
  // The one-byte ellipsis of the system's code page.
  ASSERT_EQ(text::kEllipsis, "\x85");
  EXPECT_EQ(Cp1251ToUtf8(text::kEllipsis), "\xE2\x80\xA6");  // U+2026 in UTF-8

  const std::string more = text::kEllipsis;
  const std::string digits(kAddressLineMaxChars, '9');
  std::string entities;
  // These are kAddressLineMaxChars copies of "&lt;", the expected view of a run of '<' cut at the
  // limit.
  for (std::size_t i = 0; i < kAddressLineMaxChars; ++i) entities += "&lt;";
  // The cut counts raw input characters and happens before escaping. For example, 63 digits
  // followed by "<b>" keep the '<' as the last character within the limit, so the view ends in the
  // whole entity "&lt;" and then the ellipsis, never a split entity.
  const struct {
    const char* Name;
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"address", "1.2.3.4", "1.2.3.4"},
      {"empty", "", ""},
      {"trailing line break kept", "1.2.3.4\r\n", "1.2.3.4\r\n"},
      {"exactly the limit", digits, digits},
      {"one past the limit", digits + "9", digits + more},
      {"line breaks count", std::string(1 << 20, '\n'),
       std::string(kAddressLineMaxChars, '\n') + more},
      {"cut before escaping: no half entity", std::string(63, '1') + "<b>",
       std::string(63, '1') + "&lt;" + more},
      {"escaped after the cut", std::string(100, '<'), entities + more},
      {"system bytes kept", CyrillicTest, CyrillicTest},
  };
  // Each result's size is checked first, so a failing huge case stops without printing its text.
  for (const auto& c : cases) {
    const std::string shown = AddressLineText(c.Text);
    ASSERT_LT(shown.size(), 1000u) << c.Name;  // never a diff of megabytes
    EXPECT_EQ(shown, c.Shown) << c.Name;
  }
}

}  // namespace
}  // namespace pelmiro
