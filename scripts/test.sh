#!/usr/bin/env bash
# The test command. Installs what Pelmiro needs, then passes it through every gate, each in a
# build folder of its own, and fails when any gate fails (the summary at the end names them):
#   format   a C++ file that clang-format would change (scripts/check-format.sh)
#   package  the program as it is packaged (Release, no sanitizers) in build-package-test,
#            compiler warnings as errors
#   tidy     clang-tidy's checks (.clang-tidy) over src/ (scripts/check-tidy.sh), with the
#            compile commands of build-package-test
#   asan     everything (program, tests) with AddressSanitizer, LeakSanitizer and
#            UndefinedBehaviorSanitizer in build-asan, warnings as errors, and every test run
#            there: unit, widget, the real program's end-to-end and desktop runs (sanitized too),
#            and the package tests (of build-package-test's program)
#   tsan     the threaded tests with ThreadSanitizer in build-tsan (the only tests it lists)
#   fuzz     the fuzz targets with clang in build-fuzz, a short regression run each
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh

failed=()
# Runs a step of a gate; a failure is noted, the gate's later steps are skipped (each line below
# is one gate's chain) and the next gate still runs.
gate() {
  local name=$1
  shift
  echo "=== $name: $*"
  if ! "$@"; then
    failed+=("$name")
    echo "=== $name: FAILED"
    return 1
  fi
}
configure() {
  cmake -S . -G Ninja -DPELMIRO_WERROR=ON "$@" >/dev/null
}
# The sanitized builds: -O1 as the sanitizers advise, line tables only (-g1: the reports need no
# more, and full debug information of the Boost and Qt templates doubles the build), NDEBUG as in
# the program we ship (Boost.Beast 1.81 asserts wrongly on a chunk header that comes in pieces).
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

gate format bash scripts/check-format.sh || true

gate package configure -B build-package-test -DCMAKE_BUILD_TYPE=Release \
  -DPELMIRO_BUILD_TESTS=OFF -DPELMIRO_BUILD_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
  gate package cmake --build build-package-test -j2 &&
  gate tidy bash scripts/check-tidy.sh build-package-test || true

gate asan configure -B build-asan "${sanitized[@]}" -DPELMIRO_SANITIZE=address,undefined \
  -DPELMIRO_PACKAGE_TEST_BUILD="$root/build-package-test" &&
  gate asan cmake --build build-asan -j2 &&
  gate asan ctest --test-dir build-asan --output-on-failure -j2 --timeout 300 || true

gate tsan configure -B build-tsan "${sanitized[@]}" -DPELMIRO_SANITIZE=thread &&
  gate tsan cmake --build build-tsan -j2 --target pelmiro_threaded_tests &&
  gate tsan ctest --test-dir build-tsan --output-on-failure -j2 --timeout 300 || true

gate fuzz configure -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMIRO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 &&
  gate fuzz cmake --build build-fuzz -j2 &&
  gate fuzz ctest --test-dir build-fuzz --output-on-failure -j2 --timeout 300 || true

if [ ${#failed[@]} -gt 0 ]; then
  mapfile -t failed < <(printf '%s\n' "${failed[@]}" | awk '!seen[$0]++')
  echo "=== FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "=== all gates passed: format, package, tidy, asan, tsan, fuzz"
