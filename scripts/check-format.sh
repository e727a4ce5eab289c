#!/usr/bin/env bash
# Fails when clang-format (the repository's .clang-format, clang-format-14) would change a C++
# file of src/, tests/, bench/ or tools/; names each such file with the change it wants.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14

# The files under version control when this is a clone; otherwise (an unpacked copy) all.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files and new ones not yet added (but not ignored ones).
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h')
else
  mapfile -t files < <(find src tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi

# One run over all files; it names each place that it would change as "file:line:col: error: ...".
status=0
report=$("$format" --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t bad < <(grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
  # Failed without naming a file: clang-format itself could not run.
  [ "$status" -eq 0 ] || { echo "$report" >&2; echo "format: $format failed" >&2; exit 1; }
  echo "format: ${#files[@]} files as clang-format leaves them"
  exit 0
fi
for f in "${bad[@]}"; do
  diff -u --label "$f" --label "$f (formatted)" "$f" <("$format" "$f") || true
done
echo "format: ${#bad[@]} file(s) that clang-format would change (bash scripts/check-format.sh --fix):" >&2
printf '  %s\n' "${bad[@]}" >&2
exit 1
