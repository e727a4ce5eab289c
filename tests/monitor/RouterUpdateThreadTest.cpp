#include "monitor/RouterUpdateThread.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "MonitorTestKit.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using test::UpdateRun;
using Reports = std::vector<test::TReport>;

constexpr std::chrono::milliseconds kPeriod = 30min;

// The periodic update's body runs on a thread of its own against the fake clock; the test
// drains the main thread's queue.
class RouterUpdateTest : public testing::Test {
 protected:
  RouterUpdateTest() {
    world.Settings.ModemRouter = true;
    body = std::thread([this] {
      router.Run();
      ended.set_value();
    });
  }

  ~RouterUpdateTest() override {
    // With the loop ended, the next step the body tries is its last.
    world.MainThread.Stop();
    world.Settings.ModemRouter = true;
    router.Resume();
    world.Clock.Advance(kPeriod);
    body.join();
  }

  // An update run is handed over now; once it has been run the body waits again.
  void ExpectRun() {
    ASSERT_TRUE(world.MainThread.WaitForTask(10000)) << "no update run was handed over";
    EXPECT_EQ(world.Drain(), Reports{UpdateRun()});
    ASSERT_TRUE(world.Clock.WaitForIdle(1));
  }

  // The body is back waiting and has handed nothing over.
  void ExpectNoRun() {
    ASSERT_TRUE(world.Clock.WaitForIdle(1)) << "the body did not settle (an update run pending?)";
    EXPECT_EQ(world.MainThread.Pending(), 0);
  }

  test::TMonitorWorld world;
  TRouterUpdateThread router{world.Context};
  std::promise<void> ended;
  std::thread body;
};

TEST_F(RouterUpdateTest, CreatedPausedThenRunsAtTheFirstResumeAndEveryThirtyMinutes) {
  ExpectNoRun();
  world.Clock.Advance(2 * kPeriod);
  ExpectNoRun();
  EXPECT_FALSE(router.IsRunning());

  router.Resume();
  ExpectRun();
  world.Clock.Advance(kPeriod - 1ms);
  ExpectNoRun();
  world.Clock.Advance(1ms);
  ExpectRun();
  world.Clock.Advance(kPeriod);
  ExpectRun();
}

TEST_F(RouterUpdateTest, AShortPauseDoesNotRestartTheWait) {
  router.Resume();
  ExpectRun();
  world.Clock.Advance(10min);
  router.Pause();
  world.Clock.Advance(5min);
  router.Resume();
  ExpectNoRun();
  world.Clock.Advance(15min - 1ms);
  ExpectNoRun();
  world.Clock.Advance(1ms);
  ExpectRun();
}

TEST_F(RouterUpdateTest, AResumeAfterTheWaitEndedRunsAtOnceAndCountsFromThere) {
  router.Resume();
  ExpectRun();
  world.Clock.Advance(10min);
  router.Pause();
  world.Clock.Advance(40min);
  ExpectNoRun();
  router.Resume();
  ExpectRun();
  world.Clock.Advance(kPeriod - 1ms);
  ExpectNoRun();
  world.Clock.Advance(1ms);
  ExpectRun();
}

TEST_F(RouterUpdateTest, OneResumeUndoesTwoPauses) {
  router.Resume();
  ExpectRun();
  router.Pause();
  router.Pause();
  world.Clock.Advance(kPeriod);
  ExpectNoRun();
  router.Resume();
  ExpectRun();
}

TEST_F(RouterUpdateTest, AResumeWhileRunningAddsNoRun) {
  router.Resume();
  ExpectRun();
  router.Resume();
  ExpectNoRun();
  world.Clock.Advance(10min);
  router.Resume();
  ExpectNoRun();
  world.Clock.Advance(20min);
  ExpectRun();
}

TEST_F(RouterUpdateTest, WithModemRouterOffCyclesStartNothing) {
  world.Settings.ModemRouter = false;
  router.Resume();
  ExpectNoRun();
  world.Clock.Advance(kPeriod);
  ExpectNoRun();
  world.Clock.Advance(kPeriod);
  ExpectNoRun();
}

TEST_F(RouterUpdateTest, ModemRouterSwitchedOnWaitsForTheNextCycle) {
  world.Settings.ModemRouter = false;
  router.Resume();
  ExpectNoRun();
  world.Clock.Advance(10min);
  world.Settings.ModemRouter = true;
  ExpectNoRun();
  world.Clock.Advance(20min - 1ms);
  ExpectNoRun();
  world.Clock.Advance(1ms);
  ExpectRun();
}

TEST_F(RouterUpdateTest, APauseDuringTheStepLetsItFinishAndTheWaitCountsFromItsEnd) {
  router.Resume();
  ASSERT_TRUE(world.MainThread.WaitForTask(10000));
  router.Pause();             // while the step is handed over
  world.Clock.Advance(5min);  // the main thread is busy for a while
  EXPECT_EQ(world.Drain(), Reports{UpdateRun()});
  ExpectNoRun();

  router.Resume();
  ExpectNoRun();  // the wait counts from the end of the step, five minutes in
  world.Clock.Advance(kPeriod - 5min);
  ExpectNoRun();
  world.Clock.Advance(5min);
  ExpectRun();
}

TEST_F(RouterUpdateTest, AFailingStepEndsTheBodySilently) {
  world.Reports.FailUpdateAll = true;
  router.Resume();
  ASSERT_TRUE(world.MainThread.WaitForTask(10000));
  world.Drain();
  EXPECT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
  router.Pause();  // the switch still takes commands
  router.Resume();
  EXPECT_EQ(world.MainThread.Pending(), 0);
}

TEST_F(RouterUpdateTest, EndsWhenTheMainThreadsLoopHasEnded) {
  router.Resume();
  ASSERT_TRUE(world.MainThread.WaitForTask(10000));
  world.MainThread.Stop();  // the pending step is dropped unrun
  EXPECT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(world.Drain(), Reports{});
}

}  // namespace
}  // namespace pelmiro
