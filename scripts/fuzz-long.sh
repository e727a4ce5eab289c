#!/usr/bin/env bash
# Runs the fuzz targets for long, by hand (the test command gives each only a short run):
#
#   bash scripts/fuzz-long.sh [-t seconds] [target...]
#
# Each target (all of them when none is named: settings_ini, domain_record, legacy_file,
# reply_lines, http_response, redirect_location, netlink_notice, markup, autostart_entry) runs
# for the given time, 600 seconds unless -t says otherwise, one after the other. They are built first with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz. Each starts from its
# seed corpus in tests/fuzz/corpus/<target>/ and keeps what it finds in
# build-fuzz/long/<target>/corpus/, so a later run goes on from there; the seed corpus itself is
# never changed. A crash or a broken property stops the script and leaves the input in
# build-fuzz/long/<target>/ (replay it with build-fuzz/tests/fuzz/fuzz_<target> <file>).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
if [ "${1:-}" = "-t" ]; then
  seconds=${2:?"-t needs a number of seconds"}
  shift 2
fi

bash scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMIRO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

for target in "${targets[@]}"; do
  fuzzer="build-fuzz/tests/fuzz/fuzz_$target"
  if [ ! -x "$fuzzer" ]; then
    echo "No fuzz target '$target'" >&2
    exit 2
  fi
  work="build-fuzz/long/$target"
  mkdir -p "$work/corpus"
  echo "== $target: $seconds s"
  set +e
  "$fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "tests/fuzz/corpus/$target" 2>&1 |
    tee "$work/log.txt" |
    grep --line-buffered -E '^#[0-9]+[[:space:]]+(INITED|pulse|DONE)|^(Done|stat::|SUMMARY|==| )|written to'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "== $target FAILED: see $work/log.txt and the input in $work/" >&2
    exit 1
  fi
done
