#include "ui/QtMainThread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelmiro {
namespace {

// Lets a test see how many tasks wait, to know when a worker's task has arrived.
class TObservedMainThread : public TQtMainThread {
 public:
  using TQtMainThread::Pending;
};

TEST(QtMainThread, PostsRunOnTheMainThreadInOrder) {
  TQtMainThread main;
  std::vector<int> seen;
  std::atomic<int> wrongThread{0};
  QThread* const gui = QThread::currentThread();
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i)
      main.Post([&, i] {
        if (QThread::currentThread() != gui) ++wrongThread;
        seen.push_back(i);
      });
  });
  worker.join();
  EXPECT_TRUE(seen.empty()) << "nothing runs before the loop turns";
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 200; }, 5000));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(wrongThread.load(), 0);
}

TEST(QtMainThread, InvokeWaitsForTheMainThreadAndPassesErrorsBack) {
  TQtMainThread main;
  QThread* const gui = QThread::currentThread();
  std::atomic<bool> done{false};
  bool result = false;
  bool ranOnMain = false;
  bool threw = false;
  std::thread worker([&] {
    result = main.Invoke([&] { ranOnMain = QThread::currentThread() == gui; });
    try {
      main.Invoke([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      threw = true;
    }
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(threw);

  // From the main thread itself it runs at once.
  bool direct = false;
  EXPECT_TRUE(main.Invoke([&] { direct = true; }));
  EXPECT_TRUE(direct);
}

TEST(QtMainThread, AfterTheLoopEverythingIsDroppedAndWaitersAreReleased) {
  TObservedMainThread main;
  bool ran = false;
  std::atomic<int> result{-1};
  main.Post([&] { ran = true; });  // queued while the loop still runs, never turned
  std::thread worker([&] { result = main.Invoke([&] { ran = true; }) ? 1 : 0; });
  // Waits until the worker's task is in the queue; the loop does not turn meanwhile.
  while (main.Pending() < 2) std::this_thread::yield();

  main.Stop();
  worker.join();
  EXPECT_EQ(result.load(), 0) << "the waiting Invoke was released";

  main.Post([&] { ran = true; });
  EXPECT_FALSE(main.Invoke([&] { ran = true; }));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(QtMainThread, ErrorOfAPostedTaskDoesNotStopTheOthers) {
  TQtMainThread main;
  int ran = 0;
  // The standard error box would wait for a click: close it as soon as it shows.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  closer.start(10);
  main.Post([] { throw std::runtime_error("boom"); });
  main.Post([&] { ++ran; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 5000));
}

// The error box of a failed task belongs to the main window even when no window of the program is
// active, and is modal to that window only: the tray icon, a window of its own, stays usable.
TEST(QtMainThread, ErrorBoxBelongsToTheMainWindowOnly) {
  TQtMainThread main;
  QWidget mainWindow;
  main.SetBoxParent(&mainWindow);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);

  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    closer.stop();
    parent = box->parentWidget();
    modality = box->windowModality();
    box->close();
  });
  closer.start(10);
  bool ran = false;
  main.Post([] { throw std::runtime_error("boom"); });
  main.Post([&] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
  EXPECT_EQ(parent, &mainWindow);
  EXPECT_EQ(modality, Qt::WindowModal);
}

}  // namespace
}  // namespace pelmiro
