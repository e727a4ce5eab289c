// The queue of update turns: one thread takes them in the order queued, one at a time, while the
// caller goes on; the thread is there only while turns wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "update/UpdateQueue.h"

namespace pelmiro {
namespace {

// What the turns did, in the order they did it.
struct TLog {
  void Add(int turn) {
    const std::lock_guard lock(Mutex);
    Turns.push_back(turn);
    Threads.push_back(std::this_thread::get_id());
  }
  std::vector<int> TurnsSoFar() {
    const std::lock_guard lock(Mutex);
    return Turns;
  }
  std::mutex Mutex;
  std::vector<int> Turns;
  std::vector<std::thread::id> Threads;
};

// Waits until the turns queued so far have run: a last turn tells when it has.
void WaitForQueuedTurns(TUpdateQueue& queue) {
  std::promise<void> reached;
  queue.Add([&reached] { reached.set_value(); });
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// Waits until the thread with the kernel's id `tid` has ended; false when it never does.
bool WaitForThreadEnd(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  for (int i = 0; i < 20000; ++i) {
    if (!std::filesystem::exists(task)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(UpdateQueue, TurnsRunInTheirOrderOnOneThreadWhileTheCallerGoesOn) {
  TLog log;
  TUpdateQueue queue;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  // The first turn holds the queue until the test opens it: the others are queued meanwhile,
  // without waiting for it.
  queue.Add([&log, gate] {
    gate.wait();
    log.Add(0);
  });
  for (int turn = 1; turn < 50; ++turn) queue.Add([&log, turn] { log.Add(turn); });
  EXPECT_TRUE(log.TurnsSoFar().empty());
  open.set_value();
  WaitForQueuedTurns(queue);

  std::vector<int> expected;
  for (int turn = 0; turn < 50; ++turn) expected.push_back(turn);
  EXPECT_EQ(log.Turns, expected);
  for (const std::thread::id& thread : log.Threads) {
    EXPECT_EQ(thread, log.Threads.front());
    EXPECT_NE(thread, std::this_thread::get_id());
  }
}

TEST(UpdateQueue, TheThreadEndsWithTheTurnsAndTheNextTurnStartsAnother) {
  TLog log;
  TUpdateQueue queue;
  for (int round = 0; round < 3; ++round) {
    std::atomic<pid_t> tid{0};
    queue.Add([&log, &tid, round] {
      tid = gettid();
      log.Add(round);
    });
    WaitForQueuedTurns(queue);
    EXPECT_TRUE(WaitForThreadEnd(tid)) << round << ": the queue's thread is still there";
  }
  EXPECT_EQ(log.Turns, (std::vector<int>{0, 1, 2}));
}

TEST(UpdateQueue, ATurnThatThrowsDoesNotStopTheNext) {
  TLog log;
  TUpdateQueue queue;
  queue.Add([] { throw std::runtime_error("turn failed"); });
  queue.Add([&log] { log.Add(1); });
  WaitForQueuedTurns(queue);
  EXPECT_EQ(log.Turns, std::vector<int>{1});
}

TEST(UpdateQueue, DestroyedItDropsTheTurnsNotBegunAndWaitsForTheOneInProgress) {
  TLog log;
  std::promise<void> started;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  // Opens the gate as it goes: dropped by the queue, or after it ran.
  struct TOpener {
    explicit TOpener(std::promise<void>& open) : Open(open) {}
    ~TOpener() { Open.set_value(); }
    std::promise<void>& Open;
  };
  {
    TUpdateQueue queue;
    queue.Add([&log, &started, gate] {
      started.set_value();
      // Waits for the second turn to go; a queue that ran it instead would stall here for long.
      gate.wait_for(std::chrono::seconds(20));
      log.Add(0);
    });
    queue.Add([&log, opener = std::make_shared<TOpener>(open)] { log.Add(1); });
    started.get_future().wait();
  }
  // The queue is gone: the turn in progress has ended, the other never began.
  EXPECT_EQ(log.TurnsSoFar(), std::vector<int>{0});
}

}  // namespace
}  // namespace pelmiro
