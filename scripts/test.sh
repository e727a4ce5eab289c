#!/usr/bin/env bash
# Installs what Pelmiro needs, builds everything (program, tests, benchmarks) and runs every test;
# then builds the fuzz targets with clang in build-fuzz and gives each a short regression run
# over its corpus. Fails when either fails; ctest's summary of the unit tests is printed last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMIRO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j2

status=0
ctest --test-dir build-fuzz --output-on-failure -j2 --timeout 300 || status=$?
(cd build && ctest --output-on-failure -j2 --timeout 300) || status=$?
exit "$status"
