# Shared by the packaging checks: the files an install holds, and how a check fails.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files (not folders) that an install puts under its prefix, sorted.
expected_files() {
  local id=$1
  {
    echo "bin/pelmiro"
    echo "share/applications/$id.desktop"
    for size in 16 22 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/$id.png"
    done
    echo "share/icons/hicolor/scalable/apps/$id.svg"
    echo "share/man/man1/pelmiro.1.gz"
    echo "share/metainfo/$id.metainfo.xml"
  } | LC_ALL=C sort
}

# The files under a folder, relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

# Checks an installed tree under <root><prefix>: exactly the expected files, the icons at their
# sizes, the menu entry naming the installed program, and the validators' verdicts.
check_installed_tree() {
  local root=$1 prefix=$2 id=$3 version=$4
  local base=$root$prefix

  diff -u <(expected_files "$id") <(files_under "$base") ||
    fail "the installed files differ from the expected ones (- expected, + found)"
  [ -z "$(files_under "$root" | grep -v "^${prefix#/}/")" ] || fail "files outside $prefix"
  [ -x "$base/bin/pelmiro" ] || fail "the program is not executable"

  local size dims
  for size in 16 22 24 32 48 64 128 256; do
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$base/share/icons/hicolor/${size}x${size}/apps/$id.png" |
      awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "the ${size} px icon is $dims"
  done
  grep -q '<svg ' "$base/share/icons/hicolor/scalable/apps/$id.svg" || fail "no SVG icon"

  local entry=$base/share/applications/$id.desktop
  desktop-file-validate "$entry" || fail "the menu entry does not validate"
  grep -qx "Exec=$prefix/bin/pelmiro" "$entry" || fail "Exec does not name $prefix/bin/pelmiro"
  grep -qx "Icon=$id" "$entry" || fail "the menu entry does not name the icon $id"
  grep -qx "Name=Qinsor Pelmiro" "$entry" || fail "the menu entry's name"
  grep -qx "Categories=Network;" "$entry" || fail "the menu entry's categories"
  grep -q "^Comment=" "$entry" && grep -q "^Comment\[ru\]=" "$entry" ||
    fail "the menu entry lacks an English or a Russian comment"

  local metainfo=$base/share/metainfo/$id.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "the AppStream data does not validate"
  grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream data does not name the menu entry"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream release is not $version"

  # The manual page formats without a single warning, and names this version.
  local page warnings
  page=$(gzip -dc "$base/share/man/man1/pelmiro.1.gz")
  warnings=$(printf '%s\n' "$page" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page: $warnings"
  grep -q "^\.TH PELMIRO 1 .*\"Pelmiro $version\"" <<<"$page" ||
    fail "the manual page does not name version $version"
}
