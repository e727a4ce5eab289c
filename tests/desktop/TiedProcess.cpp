/*
 * The shell runs argv in the background with input from /dev/null, then reads its own input; a
 * line or end of input makes it kill the child and wait.
 */
#include "TiedProcess.h"

namespace pelmiro::test {

std::unique_ptr<TChildProcess> StartTied(const std::vector<std::string>& argv,
                                         const TChildProcess::TEnv& env, const std::string& workDir,
                                         bool keepOutput) {
  const std::string script = std::string("\"$@\" </dev/null ") + (keepOutput ? "" : ">/dev/null ") +
                             "2>/dev/null & child=$!\n"
                             "read -r _\n"
                             "kill \"$child\" 2>/dev/null; wait \"$child\"\n";
  // "sh" fills $0, so argv becomes "$@".
  std::vector<std::string> command = {"/bin/sh", "-c", script, "sh"};
  command.insert(command.end(), argv.begin(), argv.end());
  return std::make_unique<TChildProcess>(command, env, workDir);
}

}  // namespace pelmiro::test
