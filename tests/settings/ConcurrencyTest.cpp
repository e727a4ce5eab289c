/*
 * Checks that saves and list replacements can run from two threads at once without a torn file.
 * One thread saves in a loop while the main thread swaps the lists between two versions, saves,
 * and reads the file back through a second store. Each read must show one version whole, with
 * every password matching its name.
 */
#include <atomic>
#include <thread>

#include "SettingsTestKit.h"

namespace pelmiro::test {
namespace {

class ConcurrencyTest : public SettingsTest {};

// Two versions of the lists; a file read back must hold one of them whole.
std::vector<std::string> Names(char version, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(std::string(1, version) + std::to_string(i));
  return names;
}

std::vector<std::string> PasswordsFor(const std::vector<std::string>& names) {
  std::vector<std::string> passwords;
  for (const auto& name : names) passwords.push_back("pw-" + name);
  return passwords;
}

TEST_F(ConcurrencyTest, SavesDuringReplacementsAlwaysLeaveAWholeConsistentFile) {
  auto store = MakeStore();
  store->ReplaceEntries(Names('a', 3), PasswordsFor(Names('a', 3)));
  store->Save();

  std::atomic<bool> done{false};
  std::thread saver([&] {
    for (int i = 0; i < 20; ++i) store->Save();
    done = true;
  });

  auto reader = MakeStore();
  int rounds = 0;
  // The loop runs until the saver is done and at least five rounds have passed, so both versions
  // are written more than once.
  while (!done || rounds < 5) {
    const bool even = rounds % 2 == 0;
    const auto names = even ? Names('b', 5) : Names('a', 3);
    store->ReplaceEntries(names, PasswordsFor(names));
    store->Save();  // the main thread saves too: the saves must not overlap

    {
      // ReadIni is called while holding the reader's own lock.
      std::lock_guard lock(reader->Lock());
      reader->ReadIni();
    }
    const auto& read = reader->Domains;
    // A file mixing the two versions would match neither list.
    ASSERT_TRUE(read == Names('a', 3) || read == Names('b', 5)) << read.size();
    ASSERT_EQ(reader->Passwords, PasswordsFor(read));

    std::string name, password;
    // Index 2 exists in both versions; the password must belong to the name read with it, so both
    // come from the same version.
    if (store->ReadEntry(2, name, password)) {
      ASSERT_EQ(password, "pw-" + name);
    }
    ++rounds;
  }
  saver.join();
}

}  // namespace
}  // namespace pelmiro::test
