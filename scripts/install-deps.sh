#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pelmiro needs.
# Idempotent: packages already present are left alone, and the package lists are
# refreshed once, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-wayland  # the toolkit's plugin for Wayland desktops
  libboost1.81-dev libmd-dev  # Boost.URL is compiled in from libboost1.81-dev's headers
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils icewm xdotool fonts-dejavu-core
  weston  # a Wayland desktop of the tests' own (headless)
  curl clang-format
  clang-format-14 clang-tidy-14  # the format and lint gates of scripts/test.sh
  desktop-file-utils appstream dpkg-dev groff-base file
  clang-14 libclang-rt-14-dev
  python3 dbus-daemon  # the include-layer check, the idle benchmark (bench/idle.py)
  dbus at-spi2-core python3-pyatspi  # what a screen reader is told (tests/desktop)
  hicolor-icon-theme  # the icon theme that the program's installed icon is looked up in
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
