#!/usr/bin/env bash
# Runs clang-tidy-14 with the repository's .clang-tidy over the sources of src/ (and the headers
# of src/ that they include), with the compile commands of a configured and built folder:
#   bash scripts/check-tidy.sh <build folder> [file...]
# Fails on any finding, the names that .clang-tidy sets out included.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:?usage: check-tidy.sh <build folder> [file...]}" && pwd)
shift
[ -f "$build/compile_commands.json" ] ||
  { echo "tidy: $build/compile_commands.json is missing (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2; exit 1; }

if [ $# -gt 0 ]; then
  files=("$@")
else
  # Every source of src/ that the build compiles (not the generated ones in the build folder).
  mapfile -t files < <(python3 -c '
import json, sys
root = sys.argv[2] + "/src/"
for entry in json.load(open(sys.argv[1])):
    if entry["file"].startswith(root):
        print(entry["file"])' "$build/compile_commands.json" "$root" | sort -u)
fi
[ ${#files[@]} -gt 0 ] || { echo "tidy: no sources of src/ in $build/compile_commands.json" >&2; exit 1; }

# Two at a time, as the machine has cores; each file's findings are printed together.
# clang-tidy fails on a finding (WarningsAsErrors in .clang-tidy).
tidy_one() {
  local out
  if out=$(clang-tidy-14 -p "$build" --quiet "--header-filter=^$root/src/" "$1" 2>&1); then
    return 0
  fi
  grep -v -E '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?(generated|treated as errors)' \
    <<<"$out" >&2 || true
  return 1
}
export -f tidy_one
export build root
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P 2 bash -c 'tidy_one "$1"' tidy || status=$?
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above (.clang-tidy; scripts/check-tidy.sh)" >&2
  exit 1
fi
echo "tidy: ${#files[@]} sources of src/ without a finding"
