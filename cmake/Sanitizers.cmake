# The gates of the test command that live in the build: warnings as errors, and the sanitizers.
# Both reach our own targets only, through pelmiro_options (which every target of ours links);
# nothing of Qt, Boost or GoogleTest is rebuilt or judged by them.
#
#   PELMIRO_WERROR=ON                       a warning of the compiler fails the build
#   PELMIRO_SANITIZE=address,undefined      AddressSanitizer (with LeakSanitizer) and
#                                           UndefinedBehaviorSanitizer; a finding ends the run
#   PELMIRO_SANITIZE=thread                 ThreadSanitizer; the tests built are the THREADED
#                                           ones (target pelmiro_threaded_tests)
#
# Every program of a sanitized build carries its default options (tests/sanitizers), so the
# suppressions apply however it is started: by ctest, by another test program, or by hand.

option(PELMIRO_WERROR "Compiler warnings fail the build (our targets only)" OFF)
set(PELMIRO_SANITIZE "" CACHE STRING
    "Sanitizers for our code and tests: empty (none), address,undefined, or thread")
set_property(CACHE PELMIRO_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(PELMIRO_WERROR)
  target_compile_options(pelmiro_options INTERFACE -Werror)
endif()

if(PELMIRO_SANITIZE STREQUAL "")
  return()
elseif(PELMIRO_SANITIZE STREQUAL "address,undefined")
  # -fno-sanitize-recover: undefined behaviour ends the program, so a test cannot pass over it.
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(PELMIRO_SANITIZE STREQUAL "thread")
  set(sanitize_flags -fsanitize=thread)
else()
  message(FATAL_ERROR "PELMIRO_SANITIZE: '${PELMIRO_SANITIZE}' is none of "
                      "'', 'address,undefined', 'thread'")
endif()
# Whole stacks in the reports.
list(APPEND sanitize_flags -fno-omit-frame-pointer)
target_compile_options(pelmiro_options INTERFACE ${sanitize_flags})
# g++ warns of values "maybe used uninitialized" inside the instrumented code of Boost.Beast's
# parser, where there are none. The unsanitized build of the test command keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pelmiro_options INTERFACE -Wno-maybe-uninitialized)
  # ThreadSanitizer does not model memory fences, which Asio puts around each handler's call,
  # and g++ says so at each. Each exchange runs its io_context on one thread: no fence hands
  # anything over between threads there.
  if(PELMIRO_SANITIZE STREQUAL "thread")
    target_compile_options(pelmiro_options INTERFACE -Wno-tsan)
  endif()
endif()
target_link_options(pelmiro_options INTERFACE ${sanitize_flags})

# The default options. The sanitizers' runtime looks for these functions in the program itself,
# so the object is linked whole into every program that links pelmiro_options (nothing calls it;
# the runtime's own weak definitions would keep it out of the link otherwise).
set(sanitizers_dir ${PROJECT_SOURCE_DIR}/tests/sanitizers)
add_library(pelmiro_sanitizer_options STATIC ${sanitizers_dir}/DefaultOptions.cpp)
target_compile_definitions(pelmiro_sanitizer_options PRIVATE
  PELMIRO_LSAN_SUPPRESSIONS="${sanitizers_dir}/lsan.supp"
  PELMIRO_TSAN_SUPPRESSIONS="${sanitizers_dir}/tsan.supp")
target_compile_options(pelmiro_sanitizer_options PRIVATE ${sanitize_flags})
target_link_libraries(pelmiro_options INTERFACE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,pelmiro_sanitizer_options>")
