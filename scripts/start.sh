#!/usr/bin/env bash
# Installs what Pelmiro needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pelmiro -j2
exec ./build/src/app/pelmiro "$@"
