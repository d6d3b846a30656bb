#!/usr/bin/env bash
# Installs the Debian packages the editor needs to build, run and test.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-webengine-dev
  qt6-image-formats-plugins
  libgl1-mesa-dri libgl-dev
  libexpat1-dev libcurl4-openssl-dev libgtest-dev
  xvfb xauth clang-format
  # The desktop checks: MIME and desktop databases, xdg-mime and the MIME reader it uses
  # outside a desktop session (File::MimeInfo's mimetype), desktop-file-validate, and GIO's
  # own `gio` tool (what GNOME's file manager and menus go by).
  shared-mime-info xdg-utils desktop-file-utils libfile-mimeinfo-perl libglib2.0-bin
  # The program read from outside as a screen reader reads it: a session bus and the AT-SPI
  # accessibility bus (with Xvfb above).
  dbus-daemon at-spi2-core
)
# Extra packages callers may ask for (benchmarks, packaging, screenshots).
packages+=("$@")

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
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
