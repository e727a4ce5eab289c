#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ScratchDir.h"
#include "common/Errors.h"

namespace pelmiro {
namespace {

using test::TChildProcess;
using test::TScratchDir;

constexpr int Patience = 10000;  // ms; only reached when something is wrong
// However the running instance behaves, a second start has ended by then: well above the
// hand-over's own limit, well below "never".
constexpr int HandOverBound = 15000;
constexpr uid_t OtherUser = 65534;

// A connection to the instance socket at `path` that is never written to; -1 when the listener
// takes no more connections.
int SilentClient(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct TClients {
  std::vector<int> fds;
  ~TClients() {
    for (const int fd : fds) ::close(fd);
  }
};

// Two real processes share a runtime folder of their own.
class HandOver : public testing::Test {
 protected:
  std::unique_ptr<TChildProcess> Probe(const std::string& mode, const std::string& option = {}) {
    std::vector<std::string> argv = {PELMIRO_INSTANCE_PROBE, mode};
    if (!option.empty()) argv.push_back(option);
    return std::make_unique<TChildProcess>(argv,
                                           TChildProcess::TEnv{{"XDG_RUNTIME_DIR", dir_.Path()}});
  }
  // A second start: its outcome line, after checking that it ended with code 0.
  std::string SecondStart() {
    auto second = Probe("second");
    const auto outcome = second->ReadLine(Patience);
    EXPECT_EQ(second->Wait(Patience), 0);
    return outcome.value_or("<nothing>");
  }

  TScratchDir dir_;
};

TEST_F(HandOver, SecondStartActivatesTheFirstOnceAndEnds) {
  auto first = Probe("first");
  ASSERT_EQ(first->ReadLine(Patience), "first");

  EXPECT_EQ(SecondStart(), "answered");
  EXPECT_EQ(first->ReadLine(Patience), "activation");
  EXPECT_EQ(first->ReadLine(300), std::nullopt) << "one hand-over, one activation";

  // The first instance keeps listening.
  EXPECT_EQ(SecondStart(), "answered");
  EXPECT_EQ(first->ReadLine(Patience), "activation");

  first->CloseStdin();
  EXPECT_EQ(first->Wait(Patience), 0);
}

TEST_F(HandOver, SecondStartWithoutAListenerEndsAtOnce) {
  auto first = Probe("first", "--no-listen");
  ASSERT_EQ(first->ReadLine(Patience), "first");
  EXPECT_EQ(SecondStart(), "no-listener");
  EXPECT_EQ(first->ReadLine(300), std::nullopt);
}

TEST_F(HandOver, LockGoesWithTheProcess) {
  auto first = Probe("first");
  ASSERT_EQ(first->ReadLine(Patience), "first");
  first->KillGroup(SIGKILL);
  ASSERT_TRUE(first->Wait(Patience).has_value());

  // Its socket file is left behind: nobody answers on it.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("PelmiroMutex.sock")));
  auto next = Probe("first");
  ASSERT_EQ(next->ReadLine(Patience), "first") << "the dead process's lock was released";
  EXPECT_EQ(SecondStart(), "answered") << "the new first instance replaced the stale socket";
  EXPECT_EQ(next->ReadLine(Patience), "activation");
}

TEST_F(HandOver, SecondStartEndsWhenTheRunningInstanceIsStopped) {
  auto first = Probe("first");
  ASSERT_EQ(first->ReadLine(Patience), "first");
  first->KillGroup(SIGSTOP);

  auto second = Probe("second");
  EXPECT_EQ(second->ReadLine(HandOverBound), "failed");
  EXPECT_EQ(second->Wait(HandOverBound), 0);

  // The message was delivered: the instance handles it once it runs again.
  first->KillGroup(SIGCONT);
  EXPECT_EQ(first->ReadLine(Patience), "activation");
}

TEST_F(HandOver, SecondStartEndsWhenTheListenerTakesNoMoreConnections) {
  auto first = Probe("first");
  ASSERT_EQ(first->ReadLine(Patience), "first");
  first->KillGroup(SIGSTOP);
  TClients queued;
  for (int fd;
       queued.fds.size() < 1000 && (fd = SilentClient(dir_.File("PelmiroMutex.sock"))) >= 0;)
    queued.fds.push_back(fd);
  ASSERT_LT(queued.fds.size(), 1000u) << "the listener's queue never filled";

  auto second = Probe("second");
  EXPECT_EQ(second->ReadLine(HandOverBound), "failed");
  EXPECT_EQ(second->Wait(HandOverBound), 0);
  first->KillGroup(SIGCONT);
}

TEST_F(HandOver, ClientsThatSayNothingDoNotHoldUpTheListener) {
  auto first = Probe("first");
  ASSERT_EQ(first->ReadLine(Patience), "first");
  TClients silent;
  for (int i = 0; i < 20; ++i) {
    const int fd = SilentClient(dir_.File("PelmiroMutex.sock"));
    if (fd >= 0) silent.fds.push_back(fd);
  }
  ASSERT_FALSE(silent.fds.empty());

  EXPECT_EQ(SecondStart(), "answered");
  EXPECT_EQ(first->ReadLine(Patience), "activation");
}

TEST_F(HandOver, AnotherUsersLockAndSocketDoNotStopTheStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  // A lock file of another user, locked, and a dead socket of that user.
  const std::string lockPath = dir_.File("PelmiroMutex.lock");
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::fchown(lock, OtherUser, OtherUser), 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const std::string socketPath = dir_.File("PelmiroMutex.sock");
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(dead);
  ASSERT_EQ(::chown(socketPath.c_str(), OtherUser, OtherUser), 0);

  auto first = Probe("first");
  EXPECT_EQ(first->ReadLine(Patience), "first");
  EXPECT_EQ(SecondStart(), "answered");
  EXPECT_EQ(first->ReadLine(Patience), "activation");
  ::close(lock);
}

// The listener inside this process; raw clients talk to its socket.
class Listener : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(instance_.Acquire(), TSingleInstance::TStart::First);
    ASSERT_TRUE(instance_.StartListening([this](TSingleInstance::TAnswer answer) {
      ++activations_;
      answer();
    }));
  }

  // Sends `request`, closes the sending side, returns what came back.
  std::string Exchange(const std::string& request) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_.File("PelmiroMutex.sock");
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[64];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
      answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
  }

  TScratchDir dir_;
  std::atomic<int> activations_{0};
  TSingleInstance instance_{dir_.Path()};
};

TEST_F(Listener, OnlyTheExactActivationMessageIsHandled) {
  const std::string message(ActivationMessage);
  struct Case {
    std::string request;
    bool handled;
  };
  const Case cases[] = {
      {"", false},
      {"hello\n", false},
      {message.substr(0, message.size() - 1), false},
      {message + "x", false},
      {message + message, false},
      {message, true},
  };
  int expected = 0;
  for (const auto& c : cases) {
    if (c.handled) ++expected;
    EXPECT_EQ(Exchange(c.request), c.handled ? std::string(ActivationAnswer) : std::string())
        << "request: " << c.request;
    EXPECT_EQ(activations_.load(), expected) << "request: " << c.request;
  }
}

TEST_F(Listener, NoDescriptorLeftNeitherSpinsNorLosesTheWaitingStart) {
  // Every descriptor of this process taken, under a low limit so that taking them is quick.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  // A second start knocks: a child of its own, which has descriptors to spare after fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const int fd : fillers) ::close(fd);
    TSingleInstance second(dir_.Path());
    _exit(second.SendActivation(std::chrono::seconds(10)) == TSingleInstance::THandOver::Answered
              ? 0
              : 1);
  }

  // The listener cannot take the connection. It must wait for a descriptor, not spin on it.
  const auto cpuTime = [] {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto before = cpuTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const auto cpuMs = std::chrono::duration_cast<std::chrono::milliseconds>(cpuTime() - before);
  EXPECT_LT(cpuMs.count(), 300) << "the listener spins while no descriptor is left";

  // Descriptors again: the start that waited is served.
  for (const int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(activations_.load(), 1);
}

TEST_F(Listener, AnotherHolderInTheSameFolderIsRefused) {
  TSingleInstance other(dir_.Path());
  EXPECT_EQ(other.Acquire(), TSingleInstance::TStart::AlreadyRunning);
  EXPECT_FALSE(other.StartListening([](TSingleInstance::TAnswer) {}));
  EXPECT_EQ(other.SendActivation(), TSingleInstance::THandOver::Answered);
  EXPECT_EQ(activations_.load(), 1);
}

// The folder of the lock and the socket: the runtime folder when it is private, otherwise a folder
// of this user's own in the temporary directory.
class InstanceFolders : public testing::Test {
 protected:
  void SetUp() override {
    saved_runtime_ = std::getenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    saved_tmp_ = tmp ? tmp : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    folder_ = tmp_.Path() + "pelmiro-" + std::to_string(::geteuid());
  }
  void TearDown() override {
    ::setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
    if (saved_tmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", saved_tmp_.c_str(), 1);
  }

  TScratchDir tmp_;
  TScratchDir runtime_parent_;
  std::string saved_runtime_;
  std::string saved_tmp_;
  std::string folder_;
};

TEST_F(InstanceFolders, RuntimeFolderOnlyWhenItIsThisUsersAlone) {
  namespace fs = std::filesystem;
  const std::string runtime = runtime_parent_.File("run");
  struct Case {
    const char* what;
    std::string value;
    std::function<bool()> make;  // false: this case cannot be set up here
    bool used;
  };
  const auto folder = [&](mode_t mode) {
    return fs::create_directory(runtime) && ::chmod(runtime.c_str(), mode) == 0;
  };
  const Case cases[] = {
      {"private", runtime, [&] { return folder(0700); }, true},
      {"open to the group", runtime, [&] { return folder(0750); }, false},
      {"open to all", runtime, [&] { return folder(0777); }, false},
      {"without access for its owner", runtime, [&] { return folder(0500); }, false},
      {"another user's", runtime,
       [&] {
         // Only a privileged test run can give a folder away.
         return folder(0700) && ::chown(runtime.c_str(), OtherUser, OtherUser) == 0;
       },
       false},
      {"a file", runtime,
       [&] {
         test::WriteFileBytes(runtime, "");
         return true;
       },
       false},
      {"missing", runtime, [] { return true; }, false},
      {"relative", "run", [&] { return folder(0700); }, false},
      {"empty", "", [] { return true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(runtime, ignored);
    if (!c.make()) continue;
    ::setenv("XDG_RUNTIME_DIR", c.value.c_str(), 1);
    EXPECT_EQ(InstanceFolder(), c.used ? runtime : folder_);
  }
}

TEST_F(InstanceFolders, FallbackIsMadePrivateAndReused) {
  EXPECT_EQ(InstanceFolder(), folder_);
  struct stat st {};
  ASSERT_EQ(::lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(InstanceFolder(), folder_);

  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::TStart::First);
  EXPECT_EQ(first.Folder(), folder_);
  EXPECT_TRUE(first.HoldsLock());
}

TEST_F(InstanceFolders, UnsafeFallbackIsRefused) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: this case cannot be set up here
  };
  const Case cases[] = {
      {"open to others",
       [&] { return fs::create_directory(folder_) && ::chmod(folder_.c_str(), 0755) == 0; }},
      {"a symbolic link",
       [&] {
         fs::create_directory_symlink(tmp_.Path(), folder_);
         return true;
       }},
      {"a file",
       [&] {
         test::WriteFileBytes(folder_, "");
         return true;
       }},
      {"another user's",
       [&] {
         // Only a privileged test run can give a folder away.
         return fs::create_directory(folder_) && ::chmod(folder_.c_str(), 0700) == 0 &&
                ::chown(folder_.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    if (!c.make()) continue;
    EXPECT_THROW(InstanceFolder(), TPelmiroError);
    // A start that finds no safe folder goes on as the first instance, without a listener.
    TSingleInstance start;
    EXPECT_EQ(start.Acquire(), TSingleInstance::TStart::First);
    EXPECT_FALSE(start.HoldsLock());
    EXPECT_FALSE(start.StartListening([](TSingleInstance::TAnswer) {}));
    fs::remove_all(folder_, ignored);
  }
}

}  // namespace
}  // namespace pelmiro
