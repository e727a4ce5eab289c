#pragma once

namespace pelmiro {

// The signals that ask a desktop program to end: SIGTERM (a kill, a shutdown), SIGINT (Ctrl+C in
// a terminal) and SIGHUP (the session ends). Once caught, each arrives as a byte on a pipe, so
// that the main loop ends the program as its own exit does instead of the process dying at any
// point it happens to be at.
//
// Catches them from now on (except any that the program was started with ignored, as nohup
// does) and returns the pipe's read end (non-blocking); -1 when the pipe cannot be had, and the
// signals keep their default action. Call once, before other threads exist.
int CatchEndSignals();

// Reads every signal that has arrived on `fd`; returns the last one's number, 0 when none came.
int TakeEndSignal(int fd);

}  // namespace pelmiro
