#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace pelmiro::test {

// Starts `argv` under a shell that ends it once the shell's standard input closes: when the test
// ends, however it ends (a crash, a time-out's kill), no display server or window manager is left
// over. Its standard error is dropped, its standard output too unless `keepOutput`.
std::unique_ptr<TChildProcess> StartTied(const std::vector<std::string>& argv,
                                         const TChildProcess::TEnv& env, const std::string& workDir,
                                         bool keepOutput);

}  // namespace pelmiro::test
