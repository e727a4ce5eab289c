#!/usr/bin/env bash
# `cmake --install` of the build folder into a DESTDIR with the prefix /usr: the tree holds the
# program, its menu entry, icons, AppStream data and manual page, and nothing else.
# Usage: check_install.sh <build folder> <app id> <version>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=$1 id=$2 version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
check_installed_tree "$work/root" /usr "$id" "$version"

# Another prefix: the menu entry follows it; a path with a space is quoted.
DESTDIR=$work/other cmake --install "$build" --prefix "/opt/my apps" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
entry="$work/other/opt/my apps/share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "the menu entry under /opt/my apps does not validate"
grep -qx 'Exec="/opt/my apps/bin/pelmiro"' "$entry" || fail "Exec under /opt/my apps: $(grep ^Exec "$entry")"
echo "install tree: ok"
