#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pelmiro needs.
# Idempotent: packages already present are left alone, and the package lists are
# refreshed once, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libboost1.81-dev libmd-dev  # Boost.URL is compiled in from libboost1.81-dev's headers
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils icewm xdotool fonts-dejavu-core
  curl clang-format
  clang-format-14 clang-tidy-14  # the format and lint gates of scripts/test.sh
  desktop-file-utils appstream dpkg-dev groff-base file
  clang-14 libclang-rt-14-dev
  python3 dbus-daemon  # the include-layer check, the idle benchmark (bench/idle.py)
  # the desktop tests' private session bus (dbus-run-session) and the icon theme that the
  # program's installed icon is looked up in
  hicolor-icon-theme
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
