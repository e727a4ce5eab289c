#pragma once

#include <string>

namespace pelmiro {

// The whole program: one instance per user session, the windows, the message loop.
// `serviceHost` is the service's host (host, or host:port) that the update runs and the web
// links go to. Returns the exit code when the program cannot start; a normal end leaves the
// process from inside (see the end of the function).
int RunPelmiro(int argc, char** argv, const std::string& serviceHost);

}  // namespace pelmiro
