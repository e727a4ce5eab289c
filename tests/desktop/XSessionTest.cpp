// The desktop harness itself, driven against a plain X program (xmessage).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ScratchDir.h"
#include "XSession.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using test::TChildProcess;
using test::TXSession;

// Both xmessage's title and the window search use this text, and FindWindows matches titles
// exactly.
constexpr const char* Title = "Harness probe";

class XSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped before any session is built when a needed tool is absent, so session_
    // stays null for skipped tests.
    const std::string missing = TXSession::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    session_ = std::make_unique<TXSession>();
  }

  // xmessage with one button, "okay", which is also the Return key's; it ends with 101 when
  // pressed.
  std::unique_ptr<TChildProcess> StartProbe() const {
    // Title goes in as $0 so the shell does not split it, and exec swaps the shell for xmessage so
    // the child's exit code is xmessage's own.
    return std::make_unique<TChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec xmessage -title \"$0\" -buttons okay:101 -default okay "
                                 "'A line of text' 2>/dev/null",
                                 Title},
        session_->Env());
  }

  std::unique_ptr<TXSession> session_;
};

TEST_F(XSessionTest, TwoSessionsHaveDisplaysOfTheirOwn) {
  // A second session built alongside the fixture's must pick a display number of its own, and each
  // display must answer xprop on its root window.
  TXSession other;
  EXPECT_NE(other.Display(), session_->Display());
  EXPECT_TRUE(session_->Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).has_value());
  EXPECT_TRUE(other.Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).has_value());
}

TEST_F(XSessionTest, FindsAWindowAndPressesItsDefaultButton) {
  // Before the probe starts no such window exists, so the one found afterwards is the probe's.
  EXPECT_TRUE(session_->FindWindows(Title).empty());
  std::unique_ptr<TChildProcess> probe = StartProbe();
  const std::optional<std::string> window = session_->WaitForWindow(Title);
  ASSERT_TRUE(window.has_value());
  const std::optional<test::TWindowGeometry> geometry = session_->Geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_GT(geometry->Width, 0);
  EXPECT_GT(geometry->Height, 0);

  // Key goes to whatever holds the focus, so the window is activated first.
  ASSERT_TRUE(session_->Activate(*window));
  ASSERT_TRUE(session_->Key({"Return"}));
  // 101 is the code given to the okay button by -buttons okay:101.
  EXPECT_EQ(probe->Wait(20000), 101);
  EXPECT_TRUE(session_->WaitForNoWindow(Title, 10s));
}

TEST_F(XSessionTest, ClicksIntoAWindow) {
  std::unique_ptr<TChildProcess> probe = StartProbe();
  const std::optional<std::string> window = session_->WaitForWindow(Title);
  ASSERT_TRUE(window.has_value());
  const std::optional<test::TWindowGeometry> geometry = session_->Geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  // The button stands at the bottom left, under the text.
  ASSERT_TRUE(session_->Click(*window, 20, geometry->Height - 19));
  EXPECT_EQ(probe->Wait(20000), 101);
}

TEST_F(XSessionTest, ScreenshotOfTheScreenAndOfAWindow) {
  std::unique_ptr<TChildProcess> probe = StartProbe();
  const std::optional<std::string> window = session_->WaitForWindow(Title);
  ASSERT_TRUE(window.has_value());
  test::TScratchDir dir;
  // A PNG's size stands in its header: width and height, 4 bytes each, from byte 16 on.
  const auto size = [](const std::string& png) {
    // Reads four bytes big-endian: 00 00 04 00 gives 1024.
    const auto number = [&](std::size_t at) {
      std::uint32_t n = 0;
      for (std::size_t i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(png[at + i]);
      return static_cast<int>(n);
    };
    // A file of 24 bytes or fewer, or one without "PNG" after its first byte, measures (0, 0) and
    // fails the comparison.
    return png.size() > 24 && png.compare(1, 3, "PNG") == 0 ? std::make_pair(number(16), number(20))
                                                            : std::make_pair(0, 0);
  };
  ASSERT_TRUE(session_->Screenshot(dir.File("screen.png")));
  // 1024 by 768 are TXSessionOptions' defaults, which the fixture uses.
  EXPECT_EQ(size(test::ReadFileBytes(dir.File("screen.png"))), std::make_pair(1024, 768));
  ASSERT_TRUE(session_->Screenshot(dir.File("window.png"), *window));
  const std::optional<test::TWindowGeometry> geometry = session_->Geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(size(test::ReadFileBytes(dir.File("window.png"))),
            std::make_pair(geometry->Width, geometry->Height));
}

}  // namespace
}  // namespace pelmiro
