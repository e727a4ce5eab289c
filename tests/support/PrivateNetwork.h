#pragma once

#include <map>
#include <string>

namespace pelmiro::test {

// A network of a test's own: the test runs again in a copy of its test program inside new
// network and mount namespaces (a user namespace too, where the kernel lets anyone make them),
// where the only interface is the loopback, up, and some files of /etc are replaced by bind
// mounts that no other process sees. So a test can have names and a name server of its own, and
// nothing outside sees them or is seen.
//
//   if (!TPrivateNetwork::Inside()) {
//     const auto run = TPrivateNetwork::RunCurrentTest({{"/etc/hosts", "..."}});
//     if (!run.NotMade.empty()) GTEST_SKIP() << run.NotMade;
//     EXPECT_TRUE(run.Passed());
//     return;
//   }
//   ... the test itself ...
//   TPrivateNetwork::MarkFinished();
class TPrivateNetwork {
 public:
  struct TRun {
    std::string NotMade;    // why the namespaces could not be made; empty when they were
    int ExitCode = -1;      // the copy's (128 + signal when a signal ended it)
    bool Finished = false;  // the copy's test reached MarkFinished()

    // The copy's test ran to its end and passed.
    bool Passed() const { return NotMade.empty() && ExitCode == 0 && Finished; }
  };

  // True in the copy.
  static bool Inside();
  // In the copy: the test has run to its end. Without it the run has not passed, so that a copy
  // that ran no test at all cannot pass for one that did.
  static void MarkFinished();
  // Runs the test in progress again in a copy inside, with `files` (absolute paths of existing
  // files, and their contents) in place of the system's, and waits for it. Its output goes where
  // this program's goes.
  static TRun RunCurrentTest(const std::map<std::string, std::string>& files);
};

}  // namespace pelmiro::test
