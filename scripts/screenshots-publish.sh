#!/usr/bin/env bash
# Takes the user guide's screenshots of publishing on a virtual display:
# docs/screenshot-publish-dialog.png (the Publish dialog filled in) and
# docs/screenshot-publish-done.png (the box that ends a publish). The file goes to a
# WebDAV server (lighttpd) on 127.0.0.1 that the script starts; nothing leaves the machine,
# and the editor runs with a scratch home (its settings) and no keyring.
# Needs a build (scripts/run.sh or scripts/test.sh) first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh xdotool imagemagick openbox lighttpd lighttpd-mod-webdav python3
exe=${EXE:-build/default/src/app/channel-administrator}
# scripts/run.sh builds the editor alone, into build/editor.
[ -x "$exe" ] || [ -n "${EXE:-}" ] || exe=build/editor/src/app/channel-administrator
exe=$(realpath "$exe")
export QTWEBENGINE_DISABLE_SANDBOX=1

scratch=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/site/channels" "$scratch/home"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'owner:example password\n' > "$scratch/users"
cat > "$scratch/lighttpd.conf" <<CONF
server.document-root = "$scratch/site"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$scratch/error.log"
server.stat-cache-engine = "disable"
server.modules = ("mod_webdav", "mod_auth", "mod_authn_file")
webdav.activate = "enable"
webdav.is-readonly = "disable"
auth.backend = "plain"
auth.backend.plain.userfile = "$scratch/users"
\$HTTP["request-method"] !~ "^(GET|HEAD)\$" {
  auth.require = ("" => ("method" => "basic", "realm" => "publish", "require" => "valid-user"))
}
CONF
/usr/sbin/lighttpd -D -f "$scratch/lighttpd.conf" &
server=$!
cp docs/examples/alpine-channel.xml "$scratch/home/alpine-channel.xml"

HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" DBUS_SESSION_BUS_ADDRESS= \
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  openbox >/dev/null 2>&1 & wm=$!
  "$0" "$1" & pid=$!
  trap "kill $pid $wm 2>/dev/null || true" EXIT
  wait_for() {  # a window of that exact caption; prints its id
    for _ in $(seq 75); do
      win=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
      [ -n "$win" ] && { echo "$win"; return 0; }; sleep 0.2
    done
    echo "no window \"$1\" appeared" >&2; return 1
  }
  shot() {  # the window with its title bar, cut from the whole screen
    for _ in $(seq 25); do
      geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null || true)
      [ -n "$geometry" ] && break; sleep 0.2
    done
    eval "$geometry"
    /usr/bin/import -window root -crop "$((WIDTH + 2))x$((HEIGHT + 33))+$((X - 1))+$((Y - 43))" +repage "$2"
  }
  wait_for "Nimra - Channel Administrator" >/dev/null; sleep 3
  # The window first found may have been replaced while it was mapped: search again.
  xdotool search --onlyvisible --name "^Nimra - Channel Administrator\$" windowactivate --sync \
    >/dev/null 2>&1 || true
  sleep 0.5
  xdotool key alt+p
  dialog=$(wait_for Publish); sleep 0.5
  xdotool type --delay 5 "http://127.0.0.1:$2/channels/alpine.xml"; xdotool key Tab
  xdotool type --delay 5 "owner"; xdotool key Tab
  xdotool type --delay 5 "example password"; xdotool key Tab  # the key file is for sftp only
  xdotool type --delay 5 "http://127.0.0.1:$2/channels/alpine.xml"; sleep 0.5
  shot "$dialog" docs/screenshot-publish-dialog.png
  xdotool key Return
  confirm=$(wait_for Confirm); sleep 0.3
  xdotool key Return      # Yes: the password crosses the loopback readable
  done_box=$(wait_for Publish); sleep 0.8
  shot "$done_box" docs/screenshot-publish-done.png
  xdotool key Return
' "$exe" "$scratch/home/alpine-channel.xml" "$port"
