#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace pelmiro::test {

struct TXSessionOptions {
  int Width = 1024;
  int Height = 768;
  bool WindowManager = true;  // icewm, with its taskbar and tray
};

// Where a window's client area lies on the screen.
struct TWindowGeometry {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TWindowGeometry&) const = default;
};

// A desktop of its own for a test: a virtual X display (Xvfb) on a display number that nobody
// uses, a window manager with a tray (icewm), and real X input through xdotool (XTEST: a key typed
// here reaches a program as if typed on a keyboard, a capital with its Shift press and release).
// Programs started with Env() show their windows on it. Windows are named by their X id, as
// xdotool prints it. Everything ends with the object.
class TXSession {
 public:
  // What this machine lacks for a session ("xdotool is not installed"); empty when nothing.
  static std::string Missing(bool windowManager = true);

  // Starts the display and the window manager; throws std::runtime_error when they do not come up.
  explicit TXSession(const TXSessionOptions& options = {});
  ~TXSession();
  TXSession(const TXSession&) = delete;
  TXSession& operator=(const TXSession&) = delete;

  // ":N"
  const std::string& Display() const { return display_; }
  // The environment of a program shown on this display (for TChildProcess).
  TChildProcess::TEnv Env() const;

  // Runs a program against this display; its standard output when it ended with 0 in time.
  std::optional<std::string> Run(const std::vector<std::string>& argv, int timeoutMs = 20000) const;
  // Runs xdotool with `args`; its output when it succeeded.
  std::optional<std::string> Xdotool(const std::vector<std::string>& args,
                                     int timeoutMs = 20000) const;

  // Windows shown (mapped) whose title is exactly `title`.
  std::vector<std::string> FindWindows(const std::string& title) const;
  // Waits until a window titled `title` is shown and has stopped moving (window managers and
  // programs place a window once more after it appears); nothing when none came in time.
  std::optional<std::string> WaitForWindow(
      const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // Waits until no window titled `title` is shown.
  bool WaitForNoWindow(const std::string& title,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // The client area of a window, in screen coordinates.
  std::optional<TWindowGeometry> Geometry(const std::string& window) const;
  // Raises the window and gives it the keyboard focus; returns once the window manager did so.
  bool Activate(const std::string& window) const;

  // Moves the pointer to (x, y) of the window's client area and clicks `count` times (2: a
  // double-click) with `button` (1 left, 2 middle, 3 right). Press and release come at once, as
  // from a quick hand.
  bool Click(const std::string& window, int x, int y, int count = 1, int button = 1) const;
  // The same at a point of the screen.
  bool ClickAt(int x, int y, int count = 1, int button = 1) const;
  // Types text (ASCII) into whatever holds the keyboard focus, key by key.
  bool Type(const std::string& text) const;
  // Presses and releases keys, given by their X names, one after another: "Return", "Escape",
  // "Tab", "ctrl+a", "shift+Tab", "KP_Enter".
  bool Key(const std::vector<std::string>& keys) const;

  // Writes a PNG of the screen, or of one window's client area.
  bool Screenshot(const std::string& pngPath, const std::string& window = {}) const;

 private:
  std::string Need(const std::string& program) const;

  std::string display_;
  std::string home_;  // the window manager's own home, so that no user setting reaches it
  std::unique_ptr<TChildProcess> server_;
  std::unique_ptr<TChildProcess> window_manager_;
};

}  // namespace pelmiro::test
