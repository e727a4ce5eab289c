#include "FakeClock.h"

#include <algorithm>
#include <thread>

namespace pelmiro::test {

namespace {
// Waiters look at the time again this often (real time), so that Advance needs no handshake
// with each waiter's own mutex and no wake-up can be lost.
constexpr auto kPoll = std::chrono::milliseconds(1);
}  // namespace

// Far from the epoch, so that "long ago" stays representable.
TFakeClock::TFakeClock()
    : now_(TimePoint() + std::chrono::hours(24)),
      start_(now_),
      midnight_(now_ - std::chrono::hours(12)) {}

TClock::TimePoint TFakeClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

TTimeOfDay TFakeClock::LocalTimeOfDay() {
  std::lock_guard lock(mutex_);
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(now_ - midnight_).count() % (24 * 60);
  return {static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)};
}

void TFakeClock::SetTimeOfDay(int hour, int minute) {
  std::lock_guard lock(mutex_);
  midnight_ = now_ - std::chrono::hours(hour) - std::chrono::minutes(minute);
}

bool TFakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           TimePoint deadline, const std::function<bool()>& done) {
  TWaiter self{lock.mutex(), &done, deadline};
  {
    std::lock_guard guard(mutex_);
    waiters_.push_back(&self);
  }
  struct TLeave {
    TFakeClock& Clock;
    TWaiter* Self;
    ~TLeave() {
      std::lock_guard guard(Clock.mutex_);
      Clock.waiters_.erase(std::find(Clock.waiters_.begin(), Clock.waiters_.end(), Self));
    }
  } leave{*this, &self};

  while (!done() && Now() < deadline) cv.wait_for(lock, kPoll);
  return done();
}

void TFakeClock::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
}

std::chrono::milliseconds TFakeClock::Elapsed() {
  std::lock_guard lock(mutex_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
}

int TFakeClock::IdleWaiters() {
  // Holding our mutex keeps every registered waiter (and the mutex and condition it points at)
  // alive. A waiter's own mutex is only tried: one that is taken belongs to a thread at work,
  // and a waiter asks for our mutex while holding its own.
  std::lock_guard lock(mutex_);
  int idle = 0;
  for (TWaiter* waiter : waiters_) {
    std::unique_lock own(*waiter->Mutex, std::try_to_lock);
    if (own && now_ < waiter->Deadline && !(*waiter->Done)()) ++idle;
  }
  return idle;
}

bool TFakeClock::WaitForIdle(int count, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (IdleWaiters() >= count) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace pelmiro::test
