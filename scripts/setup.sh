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
  # Publishing: the keyring client library, and the servers the publish tests start on the
  # loopback (sftp, ftp with TLS, WebDAV), a keyring for the keyring test, the host key digest.
  qtkeychain-qt6-dev libssl-dev openssh-server openssh-client vsftpd lighttpd lighttpd-mod-webdav
  gnome-keyring dbus libsecret-tools openssl
)
# Extra packages callers may ask for (benchmarks, packaging, screenshots).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The publish tests log in to their own sftp and ftp servers as this user: no shell, "/"
# as home (the ftp server enters it before its own root), and a password the tests set
# afresh for each run (only root can; others skip).
add_publish_test_user() {
  if [ "$(id -u)" -eq 0 ] && ! id nimra-publish >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin nimra-publish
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
for service in ssh vsftpd lighttpd; do
  if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now "$service" >/dev/null 2>&1 || true
  fi
done
add_publish_test_user
