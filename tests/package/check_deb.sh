#!/usr/bin/env bash
# The Debian package built by CPack from the build folder: its control fields and contents,
# then the program unpacked from it, run by an unprivileged user from the read-only tree, keeps
# its settings in that user's config folder and hands a second start over.
# Usage: check_deb.sh <build folder> <app id> <version>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=$1 id=$2 version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The unprivileged user must reach the unpacked tree and the scripts.
chmod 755 "$work"

# CPack writes its staging folder and the package under -B, so the build folder only serves.
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "pelmiro_${version}_${arch}.deb" ] || fail "package name $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pelmiro ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" == "Pelmiro developers <"*">" ]] || fail "Maintainer: $(field Maintainer)"
# Whole outputs, not pipes into an early-exiting reader: under pipefail its writer may die of SIGPIPE.
description=$(field Description)
[ -n "${description%%$'\n'*}" ] || fail "no Description"
[[ "$description" == *$'\n'* ]] || fail "no long Description"
# The dependencies come from the binary: the C library and the widgets at least.
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib: $depends"
done
# The toolkit's Wayland plugin, without which the program cannot open a Wayland-only desktop.
recommends=$(field Recommends)
[[ ", $recommends," == *", qt6-wayland,"* ]] || fail "Recommends lacks qt6-wayland: $recommends"

# Contents: the installed tree under /usr and nothing else (no tests, no benchmarks).
diff -u <(expected_files "$id" | sed 's|^|usr/|') \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the package's files differ from the expected ones (- expected, + found)"
owners=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '{print $2}' | LC_ALL=C sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

root=$work/root
dpkg-deb -x "$deb" "$root"
check_installed_tree "$root" /usr "$id" "$version"
[[ "$(file "$root/usr/bin/pelmiro")" != *"not stripped"* ]] || fail "the program is not stripped"

# The user that runs it: nobody, whose folders are its own and private. Root could write
# beside the program; a user that is not root runs it with the tree made read-only.
for d in home config runtime; do mkdir -m 700 "$work/$d"; done
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$work/home" "$work/config" "$work/runtime"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod -R a-w "$root"
  trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
  as_user=()
fi
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config"
  XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8)
exe=$root/usr/bin/pelmiro

"${as_user[@]}" "${user_env[@]}" test -w "$root/usr/bin" && fail "the user can write beside the program"

# --version answers at once, touching nothing.
out=$("${as_user[@]}" "${user_env[@]}" "$exe" --version)
[ "$out" = "Pelmiro $version" ] || fail "--version printed: $out"
[ -z "$(ls -A "$work/config" "$work/runtime" | grep -v ':$' | grep .)" ] ||
  fail "--version touched a file"

# The first start writes its settings and listens; a second start hands over and exits 0.
cat >"$work/run.sh" <<'SCRIPT'
exe=$1; sock=$XDG_RUNTIME_DIR/PelmiroMutex.sock; cfg=$XDG_CONFIG_HOME/pelmiro
"$exe" >/dev/null 2>&1 & first=$!
for i in $(seq 1 200); do [ -S "$sock" ] && break; sleep 0.1; done
[ -S "$sock" ] && echo listening
[ -f "$cfg/pelmi.ini" ] && echo ini-written
echo "ini-mode=$(stat -c %a "$cfg/pelmi.ini" 2>/dev/null)"
echo "user=$(id -u)"
echo "folder-mode=$(stat -c %a "$cfg" 2>/dev/null)"
timeout 20 "$exe" >/dev/null 2>&1; echo "second=$?"
kill -0 "$first" 2>/dev/null && echo first-alive
kill "$first"; wait "$first" 2>/dev/null
echo done
SCRIPT
output=$("${as_user[@]}" "${user_env[@]}" timeout 90 \
  xvfb-run -a -s "-screen 0 800x600x24" /bin/bash "$work/run.sh" "$exe" 2>&1) || true
for line in listening ini-written ini-mode=600 folder-mode=700 "user=$(stat -c %u "$work/config")" \
  second=0 first-alive done; do
  grep -qx -- "$line" <<<"$output" || fail "'$line' missing in:"$'\n'"$output"
done
grep -q '^PrevIpAddr=-1' "$work/config/pelmiro/pelmi.ini" || fail "pelmi.ini: first-run defaults"
[ "$(stat -c %u "$work/config/pelmiro/pelmi.ini")" = "$(stat -c %u "$work/config")" ] ||
  fail "pelmi.ini is not the user's own"
# Nothing was written beside the program, nor anywhere else in the unpacked tree.
diff -u <(expected_files "$id" | sed 's|^|usr/|') <(files_under "$root") ||
  fail "the run left files in the unpacked tree"
printf '%s\n' "$output"

# Root may write beside the program; the installed program keeps its settings in root's own
# config folder all the same.
if [ "$(id -u)" -eq 0 ]; then
  for d in roothome rootconfig rootruntime; do mkdir -m 700 "$work/$d"; done
  output=$(env -i PATH=/usr/bin:/bin HOME="$work/roothome" XDG_CONFIG_HOME="$work/rootconfig" \
    XDG_RUNTIME_DIR="$work/rootruntime" LANG=C.UTF-8 timeout 90 \
    xvfb-run -a -s "-screen 0 800x600x24" /bin/bash "$work/run.sh" "$exe" 2>&1) || true
  for line in listening ini-written ini-mode=600 folder-mode=700 user=0 second=0 done; do
    grep -qx -- "$line" <<<"$output" || fail "as root: '$line' missing in:"$'\n'"$output"
  done
  diff -u <(expected_files "$id" | sed 's|^|usr/|') <(files_under "$root") ||
    fail "the run as root left files in the unpacked tree"
fi
echo "debian package: ok"
