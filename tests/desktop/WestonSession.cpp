/*
 * Runs a private headless Weston compositor for a test and takes screenshots of it. The
 * constructor checks the tools, makes a mode-0700 scratch folder with mkdtemp to serve as Weston's
 * XDG_RUNTIME_DIR, starts Weston tied to the test through StartTied, and polls until its socket
 * file appears. Stop is shared by the destructor and the constructor's failure path: it closes
 * Weston's standard input, waits, falls back to SIGTERM on its group, then deletes the folder with
 * everything in it. Screenshot runs weston-screenshooter against that socket and copies the PNG it
 * leaves.
 */
#include "WestonSession.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "ProgramFolder.h"
#include "TiedProcess.h"

namespace pelmiro::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStartLimit = 30s;
constexpr int kShotLimitMs = 20000;

}  // namespace

std::string TWestonSession::Missing() {
  for (const std::string tool : {"weston", "weston-screenshooter"}) {
    if (FindOnPath(tool).empty()) return tool + " is not installed";
  }
  return {};
}

TWestonSession::TWestonSession(int width, int height) {
  const std::string missing = Missing();
  if (!missing.empty()) throw std::runtime_error(missing);
  std::string folder = fs::temp_directory_path() / "pelmiro-weston-XXXXXX";
  // mkdtemp rewrites the six X characters in place, so the buffer of `folder` itself ends up
  // holding the created name.
  if (!::mkdtemp(folder.data())) throw std::runtime_error("cannot make a scratch folder");
  runtime_dir_ = folder;  // mkdtemp makes it 0700, as a runtime folder must be
  socket_ = runtime_dir_ + "/wayland-pelmiro";
  try {
    // --debug lets the screenshooter in; --no-config keeps the user's weston.ini away.
    server_ =
        StartTied({FindOnPath("weston"), "--backend=headless-backend.so", "--use-pixman",
                   "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                   "--socket=wayland-pelmiro", "--no-config", "--debug", "--idle-time=0",
                   "--log=" + runtime_dir_ + "/weston.log"},
                  {{"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
                  runtime_dir_, false);
    // Clients are accepted once the socket is there; the shell's panel comes right after.
    const auto deadline = Clock::now() + kStartLimit;
    // Polled every 50 ms for up to kStartLimit (30 s); the socket file appearing is the only sign
    // of readiness used.
    while (!fs::exists(socket_)) {
      if (Clock::now() >= deadline) throw std::runtime_error("weston did not start");
      std::this_thread::sleep_for(50ms);
    }
  } catch (...) {
    // A throwing constructor runs no destructor, so Stop is called here to end a Weston that may
    // already run and to remove the folder.
    Stop();
    throw;
  }
}

TWestonSession::~TWestonSession() { Stop(); }

void TWestonSession::Stop() {
  if (server_) {
    server_->CloseStdin();
    // Wait gives nothing when the process is still running after 5 s; only then is its group sent
    // SIGTERM, with another 5 s to end.
    if (!server_->Wait(5000)) {
      server_->KillGroup(SIGTERM);
      server_->Wait(5000);
    }
    server_.reset();
  }
  std::error_code ignored;
  if (!runtime_dir_.empty()) fs::remove_all(runtime_dir_, ignored);
  runtime_dir_.clear();
}

TChildProcess::TEnv TWestonSession::Env() const {
  return {{"WAYLAND_DISPLAY", socket_}, {"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
}

bool TWestonSession::Screenshot(const std::string& pngPath) const {
  // The screenshooter writes wayland-screenshot-<time>.png into its working folder.
  const std::string shots = runtime_dir_ + "/shots";
  std::error_code ignored;
  // The folder is emptied first so that the only PNG found below is the one from this run.
  fs::remove_all(shots, ignored);
  fs::create_directory(shots);
  TChildProcess run({FindOnPath("weston-screenshooter")},
                    {{"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", socket_}}, shots);
  run.CloseStdin();
  // Output is read to the end before Wait, each step bounded by kShotLimitMs (20 s).
  run.ReadAll(kShotLimitMs);
  if (run.Wait(kShotLimitMs) != 0) return false;
  // The first PNG is taken; a zero exit status with no PNG still returns false.
  for (const auto& entry : fs::directory_iterator(shots)) {
    if (entry.path().extension() == ".png") {
      fs::copy_file(entry.path(), pngPath, fs::copy_options::overwrite_existing);
      return true;
    }
  }
  return false;
}

}  // namespace pelmiro::test
