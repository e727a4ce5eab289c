#!/usr/bin/env bash
# Installs what is needed, builds the program in a folder of its own (build-package; no tests,
# no benchmarks) and makes the Debian package there: build-package/pelmiro_<version>_<arch>.deb.
# Further arguments go to CMake, e.g. -DPELMIRO_SERVICE_HOST=dyndns.your-service.net.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPELMIRO_BUILD_TESTS=OFF -DPELMIRO_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build build-package -j2
cd build-package
cpack -G DEB
