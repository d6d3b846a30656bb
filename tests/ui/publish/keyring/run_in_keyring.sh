#!/bin/sh
# Runs a test with a home of its own, on a private session bus with an unlocked keyring
# (gnome-keyring's Secret Service), so that the test reaches a real keyring and nothing of
# the user's.
set -eu
home=$(mktemp -d /tmp/nimra-keyring-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- sh -c '
  printf "keyring unlock\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' sh "$@"
