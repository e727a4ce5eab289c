/*
 * Drives a private X display for desktop tests: Xvfb, optionally with icewm, plus command-line
 * tools. The constructor starts Xvfb with -displayfd 1 and takes the display number from its first
 * output line, then, if asked, starts icewm in a scratch home and polls xprop until the root
 * window names a window manager. Every query and input action goes through Run, which resolves the
 * tool on PATH, runs it with Env's DISPLAY, and returns its output only on exit status 0. Window
 * lookup builds on xdotool search and xwininfo; Stop ends the window manager before the server.
 */
#include "XSession.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ProgramFolder.h"
#include "TiedProcess.h"

namespace pelmiro::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto PollInterval = 50ms;
constexpr int StartLimitMs = 30000;

// `text` as an extended regular expression that matches exactly it.
std::string Literal(const std::string& text) {
  std::string pattern;
  for (const char c : text) {
    // Each regex metacharacter gets a backslash, so "a.b" becomes "a\.b" and matches only that
    // text.
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Splits on newlines and drops empty lines, so xdotool's "123\n456\n" gives {"123", "456"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The number after `label` in xwininfo's report; nothing when it is not there.
std::optional<int> Field(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  if (at == std::string::npos) return std::nullopt;
  try {
    // stoi skips the spaces after the label and stops at the first non-digit, so "Width: 640\n"
    // gives 640; text that is no number throws and yields nothing. Only the first occurrence of
    // the label is read.
    return std::stoi(report.substr(at + label.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string TXSession::Missing(bool windowManager) {
  std::vector<std::string> tools = {"Xvfb", "xdotool", "xwininfo", "xprop"};
  // icewm is required only when a window manager is asked for.
  if (windowManager) tools.push_back("icewm");
  for (const std::string& tool : tools) {
    if (FindOnPath(tool).empty()) return tool + " is not installed";
  }
  return {};
}

TXSession::TXSession(const TXSessionOptions& options) {
  const std::string missing = Missing(options.WindowManager);
  if (!missing.empty()) throw std::runtime_error(missing);

  std::string home_template = std::filesystem::temp_directory_path() / "pelmiro-xsession-XXXXXX";
  // The scratch folder is made even without a window manager; Stop removes it either way.
  if (!::mkdtemp(home_template.data())) throw std::runtime_error("cannot make a scratch folder");
  home_ = home_template;

  try {
    // Xvfb picks a free display number itself and writes it on its standard output once it
    // accepts clients.
    const std::string screen =
        std::to_string(options.Width) + "x" + std::to_string(options.Height) + "x24";
    // -noreset keeps the server up when its last client disconnects; -displayfd 1 makes Xvfb write
    // the chosen display number to standard output, read just below.
    server_ = StartTied({FindOnPath("Xvfb"), "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                         "-screen", "0", screen},
                        {}, {}, true);
    const std::optional<std::string> number = server_->ReadLine(StartLimitMs);
    // No line within 30 s, or an empty one, counts as a failed start.
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + *number;

    if (!options.WindowManager) return;
    // Env already uses display_ set just above, so icewm connects to this Xvfb; HOME points it at
    // the scratch folder.
    TChildProcess::TEnv env = Env();
    env.emplace_back("HOME", home_);
    window_manager_ = StartTied({FindOnPath("icewm")}, env, home_, false);
    // A window manager announces itself on the root window.
    const auto deadline = Clock::now() + std::chrono::milliseconds(StartLimitMs);
    for (;;) {
      const std::optional<std::string> check =
          Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5000);
      // Any xprop failure gives nothing and the loop keeps polling until the deadline.
      if (check && check->find("window id") != std::string::npos) break;
      if (Clock::now() >= deadline) throw std::runtime_error("icewm did not start on " + display_);
      std::this_thread::sleep_for(PollInterval);
    }
  } catch (...) {
    Stop();
    throw;
  }
}

TXSession::~TXSession() { Stop(); }

void TXSession::Stop() {
  // The window manager is stopped first, then Xvfb; a null pointer (not started) is skipped.
  for (auto* process : {window_manager_.get(), server_.get()}) {
    if (!process) continue;
    process->CloseStdin();  // its shell ends it; Xvfb removes its lock file and socket
    if (!process->Wait(5000)) {
      process->KillGroup(SIGTERM);
      process->Wait(5000);
    }
  }
  window_manager_.reset();
  server_.reset();
  std::error_code ignored;
  if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  home_.clear();
}

TChildProcess::TEnv TXSession::Env() const {
  return {
      {"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"XAUTHORITY", ""}, {"QT_QPA_PLATFORM", ""}};
}

std::string TXSession::Need(const std::string& program) const {
  // A name with a slash is used as is; a bare name that PATH does not resolve is passed on
  // unchanged.
  if (program.find('/') != std::string::npos) return program;
  const std::string path = FindOnPath(program);
  return path.empty() ? program : path;
}

std::optional<std::string> TXSession::Run(const std::vector<std::string>& argv,
                                          int timeoutMs) const {
  if (argv.empty()) return std::nullopt;
  std::vector<std::string> command = argv;
  command[0] = Need(command[0]);
  // One deadline covers both reading and waiting: with 5000 ms and 4950 ms spent reading, Wait
  // gets the 100 ms minimum.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  try {
    TChildProcess run(command, Env());
    run.CloseStdin();
    std::string output = run.ReadAll(timeoutMs);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const std::optional<int> status = run.Wait(std::max(100, static_cast<int>(left.count())));
    // Comparing with 0 treats both a nonzero status and no status as failure.
    if (status != 0) return std::nullopt;  // failed, or still running: ended with the object
    return output;
  } catch (const std::runtime_error&) {
    // A runtime_error while starting or running the tool yields nothing, the same as a failed run.
    return std::nullopt;
  }
}

std::optional<std::string> TXSession::Xdotool(const std::vector<std::string>& args,
                                              int timeoutMs) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, timeoutMs);
}

std::vector<std::string> TXSession::FindWindows(const std::string& title) const {
  // xdotool ends with 1 when it finds nothing.
  const std::optional<std::string> found =
      Xdotool({"search", "--onlyvisible", "--name", "^" + Literal(title) + "$"});
  return found ? Lines(*found) : std::vector<std::string>{};
}

std::optional<std::string> TXSession::WaitForWindow(const std::string& title,
                                                    std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  std::optional<std::string> last_window;
  std::optional<TWindowGeometry> last_geometry;
  for (;;) {
    const std::vector<std::string> windows = FindWindows(title);
    // Exactly one match is needed; none or several reset the remembered window, so a later match
    // starts over.
    if (windows.size() == 1) {
      const std::optional<TWindowGeometry> geometry = Geometry(windows[0]);
      // Seen twice at the same place: placed.
      if (geometry && last_window == windows[0] && last_geometry == geometry) return windows[0];
      last_window = windows[0];
      last_geometry = geometry;
    } else {
      last_window.reset();
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(PollInterval);
  }
}

bool TXSession::WaitForNoWindow(const std::string& title, std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (FindWindows(title).empty()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(PollInterval);
  }
}

std::optional<TWindowGeometry> TXSession::Geometry(const std::string& window) const {
  const std::optional<std::string> report = Run({"xwininfo", "-id", window}, 5000);
  if (!report) return std::nullopt;
  // The absolute labels give root-window coordinates, not the ones relative to the parent.
  const auto x = Field(*report, "Absolute upper-left X:");
  const auto y = Field(*report, "Absolute upper-left Y:");
  const auto width = Field(*report, "Width:");
  const auto height = Field(*report, "Height:");
  if (!x || !y || !width || !height) return std::nullopt;
  return TWindowGeometry{*x, *y, *width, *height};
}

bool TXSession::Activate(const std::string& window) const {
  // With a window manager, xdotool asks it to activate the window; without one, input focus is set
  // directly.
  if (window_manager_) return Xdotool({"windowactivate", "--sync", window}).has_value();
  return Xdotool({"windowfocus", "--sync", window}).has_value();
}

bool TXSession::Click(const std::string& window, int x, int y, int count, int button) const {
  // x and y are relative to the window; clicks repeat `count` times, 60 ms apart.
  return Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                  "--repeat", std::to_string(count), "--delay", "60", std::to_string(button)})
      .has_value();
}

bool TXSession::ClickAt(int x, int y, int count, int button) const {
  // Same as Click, but x and y are screen coordinates.
  return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                  std::to_string(count), "--delay", "60", std::to_string(button)})
      .has_value();
}

bool TXSession::Type(const std::string& text) const {
  // "--" keeps text that begins with a dash from being read as an option.
  return Xdotool({"type", "--delay", "30", "--", text}).has_value();
}

bool TXSession::Key(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"key", "--delay", "30", "--"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Xdotool(args).has_value();
}

bool TXSession::Screenshot(const std::string& pngPath, const std::string& window) const {
  std::vector<std::string> argv = {PELMIRO_XSHOT, pngPath};
  // An empty window id leaves the window argument off the command.
  if (!window.empty()) argv.push_back(window);
  return Run(argv).has_value();
}

}  // namespace pelmiro::test
