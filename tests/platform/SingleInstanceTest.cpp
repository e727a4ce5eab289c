#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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
  const std::string message(kActivationMessage);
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
    EXPECT_EQ(Exchange(c.request), c.handled ? std::string(kActivationAnswer) : std::string())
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
  // Time passes on purpose: what the listener burns meanwhile is what is measured.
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
// of this user's own in the home, one for each machine.
class InstanceFolders : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", home_.Path().c_str(), 1);
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    base_ = home_.Path() + ".local/state/pelmiro";
    folder_ = base_ + "/instance-" + names.nodename;
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // Two starts in this environment: the first's outcome, and the second's once the first runs.
  std::pair<std::string, std::string> TwoStarts(const TChildProcess::TEnv& env) {
    TChildProcess first({PELMIRO_INSTANCE_PROBE, "first"}, env);
    const std::string firstSaid = first.ReadLine(Patience).value_or("<nothing>");
    TChildProcess second({PELMIRO_INSTANCE_PROBE, "second"}, env);
    const std::string secondSaid = second.ReadLine(Patience).value_or("<nothing>");
    if (secondSaid == "answered") {
      EXPECT_EQ(first.ReadLine(Patience), "activation");
    }
    return {firstSaid, secondSaid};
  }

  TScratchDir home_;
  TScratchDir tmp_;
  TScratchDir runtime_parent_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string base_;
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

TEST_F(InstanceFolders, FallbackIsMadePrivateInTheHomeAndReused) {
  EXPECT_EQ(InstanceFolder(), folder_);
  for (const std::string& made :
       {home_.Path() + ".local", home_.Path() + ".local/state", base_, folder_}) {
    EXPECT_EQ(Mode(made), 0700u) << made;
  }
  EXPECT_EQ(InstanceFolder(), folder_);

  // A state home of its own is followed.
  const std::string state = home_.Path() + "state";
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  EXPECT_EQ(InstanceFolder(), state + folder_.substr(base_.size() - std::strlen("/pelmiro")));
  ::unsetenv("XDG_STATE_HOME");

  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::TStart::First);
  EXPECT_EQ(first.Folder(), folder_);
  EXPECT_TRUE(first.HoldsLock());
  EXPECT_TRUE(first.Problem().empty());
}

// Only this user can have put anything into folders of this user in the home: one open to
// others is closed, not refused.
TEST_F(InstanceFolders, AFallbackOfOursOpenToOthersIsClosed) {
  namespace fs = std::filesystem;
  fs::create_directories(folder_);
  ASSERT_EQ(::chmod(base_.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  EXPECT_EQ(InstanceFolder(), folder_);
  EXPECT_EQ(Mode(base_), 0700u);
  EXPECT_EQ(Mode(folder_), 0700u);
}

// What is not a plain folder of this user is never used, and a start without a lock says why
// instead of passing for the first instance.
TEST_F(InstanceFolders, AFallbackThatIsNotOursLeavesTheStartUnguarded) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: this case cannot be set up here
    std::string says;
  };
  const Case cases[] = {
      {"the folder a link",
       [&] {
         fs::create_directories(base_);
         fs::create_directory_symlink(tmp_.Path(), folder_);
         return true;
       },
       "Not a folder: " + folder_},
      {"its parent a link",
       [&] {
         fs::create_directories(fs::path(base_).parent_path());
         fs::create_directory_symlink(tmp_.Path(), base_);
         return true;
       },
       "Not a folder: " + base_},
      {"a file",
       [&] {
         fs::create_directories(base_);
         test::WriteFileBytes(folder_, "");
         return true;
       },
       "Not a folder: " + folder_},
      {"another user's",
       [&] {
         // Only a privileged test run can give a folder away.
         fs::create_directories(folder_);
         return ::chown(folder_.c_str(), OtherUser, OtherUser) == 0;
       },
       "The folder belongs to another user: " + folder_},
      {"no place for folders in the home",
       [&] {
         test::WriteFileBytes(home_.File("file"), "");
         ::setenv("HOME", home_.File("file/home").c_str(), 1);
         return true;
       },
       "Cannot use the folder " + home_.File("file/home/.local/state/pelmiro")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(home_.File(".local"), ignored);
    fs::remove_all(home_.File("file"), ignored);
    ::setenv("HOME", home_.Path().c_str(), 1);
    if (!c.make()) continue;
    EXPECT_THROW(InstanceFolder(), TPelmiroError);
    TSingleInstance start;
    EXPECT_EQ(start.Acquire(), TSingleInstance::TStart::Unguarded);
    EXPECT_EQ(start.Problem().rfind(c.says, 0), 0u) << start.Problem();
    EXPECT_FALSE(start.HoldsLock());
    EXPECT_FALSE(start.StartListening([](TSingleInstance::TAnswer) {}));
  }
}

// Another user can make any name in the shared temporary folder first, as a folder of their own
// or a link; the rule holds whatever stands there.
TEST_F(InstanceFolders, NothingInTheTemporaryFolderSwitchesTheRuleOff) {
  namespace fs = std::filesystem;
  const std::string taken = tmp_.Path() + "pelmiro-" + std::to_string(::geteuid());
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: this case cannot be set up here
  };
  const Case cases[] = {
      {"another user's folder",
       [&] {
         // Only a privileged test run can give a folder away.
         return fs::create_directory(taken) && ::chmod(taken.c_str(), 0700) == 0 &&
                ::chown(taken.c_str(), OtherUser, OtherUser) == 0;
       }},
      {"a link",
       [&] {
         fs::create_directory_symlink("/", taken);
         return true;
       }},
  };
  const TChildProcess::TEnv env = {{"XDG_RUNTIME_DIR", ""},
                                   {"XDG_STATE_HOME", ""},
                                   {"HOME", home_.Path()},
                                   {"TMPDIR", tmp_.Path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(taken, ignored);
    if (!c.make()) continue;
    EXPECT_EQ(TwoStarts(env), std::make_pair(std::string("first"), std::string("answered")));
    // Again, as every later start would be.
    EXPECT_EQ(TwoStarts(env), std::make_pair(std::string("first"), std::string("answered")));
    fs::remove_all(taken, ignored);
  }
}

// A home deep enough that the socket's path does not fit in a socket address.
TEST_F(InstanceFolders, ALongHomeStillHandsOver) {
  std::string home = home_.Path();
  while (home.size() < 200) home += std::string(40, 'h') + "/";
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  const std::string socket = InstanceFolder() + "/PelmiroMutex.sock";
  ASSERT_GE(socket.size(), sizeof(sockaddr_un{}.sun_path)) << "too short to show anything";

  const TChildProcess::TEnv env = {{"XDG_RUNTIME_DIR", ""}, {"XDG_STATE_HOME", ""}, {"HOME", home}};
  EXPECT_EQ(TwoStarts(env), std::make_pair(std::string("first"), std::string("answered")));
  EXPECT_TRUE(std::filesystem::exists(socket));
}

}  // namespace
}  // namespace pelmiro
