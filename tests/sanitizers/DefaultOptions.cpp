// The sanitizers' default options for every program of a sanitized build (linked in by
// cmake/Sanitizers.cmake). The runtime reads them before the environment's ASAN_OPTIONS,
// LSAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS, which can still override them by hand.

// The runtime looks these up by name: they are never called by us.
extern "C" {

// Leaks are looked for at exit; a program that reports one exits with a failure.
const char* __asan_default_options() { return "detect_leaks=1:strict_init_order=1"; }

// The leaks that the libraries below us keep on purpose (see the file).
const char* __lsan_default_options() { return "suppressions='" PELMIRO_LSAN_SUPPRESSIONS "'"; }

// With -fno-sanitize-recover the program stops at the first finding: the stack says where.
const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// Races reported inside Qt, which is not built with ThreadSanitizer (see the file). A program
// that reported a race exits with a failure (66) however its tests went.
const char* __tsan_default_options() {
  return "suppressions='" PELMIRO_TSAN_SUPPRESSIONS "':second_deadlock_stack=1";
}
}
