/*
 * Checks that HoldSavesForExit waits for a save thread that holds the settings lock, takes the
 * lock once it is freed, and gives up after its timeout. SaveUnderWay holds the lock from
 * construction until Finish is called, so each test decides when the lock is freed.
 */
#include "app/Ending.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace pelmiro {
namespace {

using namespace std::chrono_literals;

// A save holds the store's lock from its first write to its last; `Save` stands in for one.
class SaveUnderWay {
 public:
  explicit SaveUnderWay(std::timed_mutex& lock) : lock_(lock) {
    std::promise<void> started;
    auto begun = started.get_future();
    thread_ = std::thread([this, &started] {
      std::lock_guard guard(lock_);
      started.set_value();
      std::unique_lock wait(finish_mutex_);
      finish_.wait(wait, [this] { return release_; });
      // Set while the lock is still held, so whoever takes the lock next already sees it true.
      written_ = true;
    });
    // Waiting for the thread's signal makes sure the lock is held before the constructor returns,
    // so the test cannot take it first.
    begun.wait();
  }
  ~SaveUnderWay() {
    // Releases a save the test left hanging, so the join cannot block.
    Finish();
    thread_.join();
  }
  void Finish() {
    std::lock_guard guard(finish_mutex_);
    release_ = true;
    finish_.notify_all();
  }
  bool Written() const { return written_; }

 private:
  std::timed_mutex& lock_;
  std::thread thread_;
  std::mutex finish_mutex_;
  std::condition_variable finish_;
  bool release_ = false;
  std::atomic<bool> written_{false};
};

TEST(Ending, LetsASaveUnderWayFinishAndKeepsOthersOut) {
  std::timed_mutex settingsLock;
  SaveUnderWay save(settingsLock);
  std::thread finisher([&save] {
    // Time passes on purpose: the save goes on while the end already waits for it.
    std::this_thread::sleep_for(100ms);
    save.Finish();
  });
  const auto held = HoldSavesForExit(settingsLock, 60s);
  EXPECT_TRUE(held.owns_lock()) << "no other save can start";
  EXPECT_TRUE(save.Written()) << "the save under way was not cut short";
  finisher.join();
}

TEST(Ending, DoesNotWaitForeverForASaveThatHangs) {
  std::timed_mutex settingsLock;
  SaveUnderWay save(settingsLock);
  const auto held = HoldSavesForExit(settingsLock, 50ms);
  EXPECT_FALSE(held.owns_lock());
  EXPECT_FALSE(save.Written());
}

TEST(Ending, TakesTheLockAtOnceWhenNothingIsSaved) {
  std::timed_mutex settingsLock;
  EXPECT_TRUE(HoldSavesForExit(settingsLock, 0ms).owns_lock());
}

}  // namespace
}  // namespace pelmiro
