#include "monitor/RouterUpdateThread.h"

#include <thread>
#include <utility>

namespace pelmiro {

TRouterUpdateThread::TRouterUpdateThread(const TMonitorContext& ctx) : ctx_(ctx) {}

void TRouterUpdateThread::Resume() {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  switched_.notify_all();
}

void TRouterUpdateThread::Pause() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  switched_.notify_all();
}

bool TRouterUpdateThread::IsRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void TRouterUpdateThread::WaitForTurn() {
  std::unique_lock lock(mutex_);
  while (!running_ || ctx_.Clock.Now() < due_) {
    if (!running_) {
      ctx_.Clock.Wait(lock, switched_, [this] { return running_; });
    } else {
      ctx_.Clock.WaitUntil(lock, switched_, due_, [this] { return !running_; });
    }
  }
}

void TRouterUpdateThread::Run() {
  try {
    for (;;) {
      WaitForTurn();
      // The step runs to its end whatever the switch does meanwhile.
      if (ctx_.Settings.ModemRouter.load() && !ctx_.MainThread.Invoke(ctx_.StartRun)) return;
      std::lock_guard lock(mutex_);
      due_ = ctx_.Clock.Now() + kPeriod;
    }
  } catch (...) {
    // A failed step ends the periodic update without a word; the switch stays usable.
  }
}

void TRouterUpdateThread::Start(std::shared_ptr<TRouterUpdateThread> router) {
  std::thread([router = std::move(router)] { router->Run(); }).detach();
}

}  // namespace pelmiro
