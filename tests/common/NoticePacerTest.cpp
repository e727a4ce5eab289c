/*
 * Tests TNoticePacer, which decides when a notice goes on screen. Offer returns the notice to show
 * at once or keeps it waiting, Due tells when the waiting one may be shown, and TakeDue hands it
 * over once that time has come. An error holds the screen for the display time, and other notices
 * wait behind it, the newest replacing the one before. A new error replaces the screen at once and
 * drops what waited. Play drives the pacer on a fake clock and records what was shown and when.
 */
#include "common/NoticePacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "common/Reports.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using test::TFakeClock;

// Three seconds: a notice waiting behind an error from 0 ms shows at 3000 ms.
constexpr auto kDisplayTime = 3000ms;

// A notice that comes at a time (ms after the start); its title names it.
struct TArrival {
  int At;
  int Kind;
  const char* Name;
};

// A notice as it went on screen.
struct TShown {
  int At;
  std::string Name;
  bool operator==(const TShown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TShown& shown) {
  return out << shown.Name << "@" << shown.At;
}

// Plays the arrivals on a fake clock as the window does: a notice that waits is taken when the
// pacer says it is due, and the time moves on to each arrival in turn.
std::vector<TShown> Play(const std::vector<TArrival>& arrivals) {
  TFakeClock clock;
  const auto start = clock.Now();
  const auto ms = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count());
  };
  TNoticePacer pacer(kDisplayTime);
  std::vector<TShown> shown;
  const auto takeDueUntil = [&](TClock::TimePoint until) {
    // Takes the waiting notice only if it falls due by `until`, moving the clock exactly to its
    // due time, so the recorded time is the due time, not the next arrival.
    while (const auto due = pacer.Due()) {
      if (*due > until) return;
      clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(*due - clock.Now()));
      if (const auto notice = pacer.TakeDue(clock.Now())) shown.push_back({ms(), notice->Title});
    }
  };
  for (const TArrival& arrival : arrivals) {
    const auto at = start + std::chrono::milliseconds(arrival.At);
    // Due notices are taken before the clock passes them, as a timer would, or they would be
    // recorded late.
    takeDueUntil(at);
    clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(at - clock.Now()));
    // Offer returns the notice only when it goes on screen at once; otherwise it waits for
    // takeDueUntil.
    const auto now = pacer.Offer({"text", arrival.Name, arrival.Kind}, clock.Now());
    if (now) shown.push_back({ms(), now->Title});
  }
  // After the last arrival, whatever still waits is taken at its due time.
  takeDueUntil(TClock::TimePoint::max());
  return shown;
}

// The wait runs from the latest error: in the last case E2 at 5000 ms holds S3 until 8000 ms, and
// a notice at 2999 ms waits its last 1 ms.
TEST(NoticePacer, AnErrorKeepsTheScreenForItsDisplayTime) {
  const int info = nkInformation, warning = nkWarning, error = nkError;
  struct TCase {
    const char* name;
    std::vector<TArrival> arrivals;
    std::vector<TShown> shown;
  } cases[] = {
      {"a lone error", {{0, error, "E1"}}, {{0, "E1"}}},
      {"successes replace one another at once",
       {{0, info, "S1"}, {11, info, "S2"}, {22, info, "S3"}},
       {{0, "S1"}, {11, "S2"}, {22, "S3"}}},
      {"a success waits for the error before it",
       {{0, error, "E1"}, {11, info, "S2"}},
       {{0, "E1"}, {3000, "S2"}}},
      // Four domains, the second with a wrong password: the last success follows the error once
      // its time is over; the third domain's, replaced by the fourth's, is never shown.
      {"four domains, the second failing",
       {{0, info, "S1"}, {11, error, "E2"}, {22, info, "S3"}, {33, info, "S4"}},
       {{0, "S1"}, {11, "E2"}, {3011, "S4"}}},
      {"an error replaces an error at once and keeps the screen anew",
       {{0, error, "E1"}, {11, info, "S2"}, {22, error, "E3"}, {33, info, "S4"}},
       {{0, "E1"}, {22, "E3"}, {3022, "S4"}}},
      {"an error drops the success that waited before it",
       {{0, error, "E1"}, {11, info, "S2"}, {22, error, "E3"}},
       {{0, "E1"}, {22, "E3"}}},
      {"a warning waits as well",
       {{0, error, "E1"}, {100, warning, "W2"}},
       {{0, "E1"}, {3000, "W2"}}},
      {"a warning is replaced at once",
       {{0, warning, "W1"}, {5, info, "S2"}},
       {{0, "W1"}, {5, "S2"}}},
      {"a notice once the error's time is over goes on screen at once",
       {{0, error, "E1"}, {3000, info, "S2"}},
       {{0, "E1"}, {3000, "S2"}}},
      {"a notice just before the error's time is over waits for it",
       {{0, error, "E1"}, {2999, info, "S2"}},
       {{0, "E1"}, {3000, "S2"}}},
      {"what waited, once shown, is replaced at once",
       {{0, error, "E1"}, {11, info, "S2"}, {3100, info, "S3"}},
       {{0, "E1"}, {3000, "S2"}, {3100, "S3"}}},
      {"an error after the time is over",
       {{0, error, "E1"}, {5000, error, "E2"}, {5001, info, "S3"}},
       {{0, "E1"}, {5000, "E2"}, {8000, "S3"}}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Play(c.arrivals), c.shown) << c.name;
}

// A success offered at 11 ms behind an error from 0 ms is due 2989 ms later, at 3000 ms. TakeDue
// gives nothing 1 ms early, then gives the notice exactly once.
TEST(NoticePacer, TellsWhenTheWaitingNoticeIsDue) {
  TFakeClock clock;
  TNoticePacer pacer(kDisplayTime);
  EXPECT_FALSE(pacer.Due().has_value());
  ASSERT_TRUE(pacer.Offer({"Неверная пара домен/пароль", "Ошибка: a", nkError}, clock.Now()));
  EXPECT_FALSE(pacer.Due().has_value()) << "nothing waits";
  clock.Advance(11ms);
  EXPECT_FALSE(pacer.Offer({"Успешно обновлено!", "Информация: b", nkInformation}, clock.Now()));
  ASSERT_TRUE(pacer.Due().has_value());
  EXPECT_EQ(*pacer.Due() - clock.Now(), 2989ms);
  clock.Advance(2988ms);
  EXPECT_FALSE(pacer.TakeDue(clock.Now()).has_value());
  clock.Advance(1ms);
  const TNotice expected{"Успешно обновлено!", "Информация: b", nkInformation};
  EXPECT_EQ(pacer.TakeDue(clock.Now()), expected);
  EXPECT_FALSE(pacer.Due().has_value());
  EXPECT_FALSE(pacer.TakeDue(clock.Now()).has_value()) << "taken once";
}

}  // namespace
}  // namespace pelmiro
