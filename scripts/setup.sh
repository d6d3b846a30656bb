#!/usr/bin/env bash
# Installs the Debian packages the editor needs to build and run; with --tests also what the
# tests need (GoogleTest, the servers the publish tests start, a keyring, the desktop tools).
# Does nothing when they are all present already.
#
#   scripts/setup.sh [--tests] [more packages...]
set -euo pipefail

tests=0
if [ "${1:-}" = "--tests" ]; then
  tests=1
  shift
fi

# The editor: the compiler and build tools, Qt with its help browser and picture formats,
# expat, libcurl, OpenSSL, the keyring client library; Xvfb for a machine without a display.
packages=(
  build-essential cmake ninja-build pkg-config
  # A faster linker: the build uses it when it is there.
  mold
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-image-formats-plugins
  # The translation tools: lupdate and lrelease, and their CMake package.
  qt6-tools-dev qt6-l10n-tools
  libgl1-mesa-dri libgl-dev
  libexpat1-dev libcurl4-openssl-dev libssl-dev qtkeychain-qt6-dev
  xvfb xauth
)
if [ "$tests" -eq 1 ]; then
  packages+=(
    libgtest-dev clang-format qt6-tools-dev-tools
    # The static checks (ctest build.tidy): the tree is kept clean for this version's checks.
    clang-tidy-14
    # The desktop checks: MIME and desktop databases, xdg-mime and the MIME reader it uses
    # outside a desktop session (File::MimeInfo's mimetype), desktop-file-validate, and GIO's
    # own `gio` tool (what GNOME's file manager and menus go by).
    shared-mime-info xdg-utils desktop-file-utils libfile-mimeinfo-perl libglib2.0-bin
    # The program read from outside as a screen reader reads it: a session bus and the AT-SPI
    # accessibility bus (with Xvfb above), and the screen readers' own Python client of it.
    dbus-daemon at-spi2-core python3-pyatspi
    # Publishing: the servers the publish tests start on the loopback (sftp, ftp with TLS,
    # WebDAV), a keyring for the keyring test, the tools for keys and certificates.
    openssh-server openssh-client vsftpd lighttpd lighttpd-mod-webdav
    gnome-keyring dbus libsecret-tools openssl curl
  )
fi
# Extra packages callers may ask for (benchmarks, packaging, screenshots).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The publish tests log in to their own sftp and ftp servers as this user: no shell, "/" as
# home (the ftp server enters it before its own root), and its password locked but while a
# test holds a login (tests/support/ServerProcess.h; only root can, others skip).
add_publish_test_user() {
  if [ "$tests" -eq 1 ] && [ "$(id -u)" -eq 0 ] && ! id nimra-publish >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin nimra-publish
    passwd -q -l nimra-publish >/dev/null 2>&1 || true
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  add_publish_test_user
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
# The server packages must not leave system services running on this machine.
if [ "$tests" -eq 1 ]; then
  for service in ssh vsftpd lighttpd; do
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
      $sudo systemctl disable --now "$service" >/dev/null 2>&1 || true
    fi
  done
fi
add_publish_test_user
