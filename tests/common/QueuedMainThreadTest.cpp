/*
 * Tests TQueuedMainThread. Post queues a task from any thread; Invoke queues one and blocks until
 * it ran. Drain runs queued tasks in order on the caller and returns their count. Stop drops the
 * queue for good.
 */
#include "QueuedMainThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace pelmiro {
namespace {

TEST(QueuedMainThread, RunsPostsInOrderWhenDrained) {
  TQueuedMainThread main;
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) main.Post([&seen, i] { seen.push_back(i); });
  });
  worker.join();
  // Posting alone runs nothing; tasks wait for Drain.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(main.Drain(), 100);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(QueuedMainThread, InvokeWaitsForTheMainThreadAndPassesErrorsBack) {
  TQueuedMainThread main;
  bool ran = false;
  bool result = false;
  std::thread worker([&] { result = main.Invoke([&] { ran = true; }); });
  // Blocks until the worker's Invoke has queued its task, so Drain does not run too early.
  ASSERT_TRUE(main.WaitForTask(5000));
  main.Drain();
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(result);

  std::thread failing([&] {
    EXPECT_THROW(main.Invoke([] { throw std::runtime_error("boom"); }), std::runtime_error);
  });
  ASSERT_TRUE(main.WaitForTask(5000));
  main.Drain();
  failing.join();
}

TEST(QueuedMainThread, AfterStopEverythingIsDroppedAndWaitersAreReleased) {
  TQueuedMainThread main;
  bool ran = false;
  bool result = true;
  std::thread worker([&] { result = main.Invoke([&] { ran = true; }); });
  ASSERT_TRUE(main.WaitForTask(5000));
  main.Stop();
  worker.join();
  // Invoke gives false when Stop released it.
  EXPECT_FALSE(result);
  main.Post([&] { ran = true; });
  EXPECT_EQ(main.Drain(), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(main.Invoke([&] { ran = true; }));
}

}  // namespace
}  // namespace pelmiro
