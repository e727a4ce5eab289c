#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"

namespace pelmiro::test {

// A Wayland desktop of its own for a test: Weston with its headless back end (drawn in memory by
// its CPU renderer, so that screenshots can be taken) and its usual desktop shell, listening on a
// socket in a private runtime folder. Weston has no tray. Everything ends with the object.
class TWestonSession {
 public:
  // What this machine lacks for a session ("weston is not installed"); empty when nothing.
  static std::string Missing();

  // Starts Weston; throws std::runtime_error when it does not come up.
  explicit TWestonSession(int width = 1024, int height = 768);
  ~TWestonSession();
  TWestonSession(const TWestonSession&) = delete;
  TWestonSession& operator=(const TWestonSession&) = delete;

  // The environment of a program shown on this desktop (for TChildProcess): the socket by its
  // full path, so that the program may keep a runtime folder of its own; no X display.
  TChildProcess::TEnv Env() const;

  // Writes a PNG of the whole screen; false when Weston's screenshooter failed.
  bool Screenshot(const std::string& pngPath) const;

 private:
  void Stop();

  std::string runtime_dir_;  // Weston's own, mode 0700
  std::string socket_;
  std::unique_ptr<TChildProcess> server_;
};

}  // namespace pelmiro::test
