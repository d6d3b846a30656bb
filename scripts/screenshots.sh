#!/usr/bin/env bash
# Takes the README's screenshots of the real editor on a virtual display:
# docs/screenshot.png (channel settings of a loaded file) and
# docs/screenshot-images.png (image page, an image selected, its help shown).
# Needs a build (scripts/run.sh or scripts/test.sh) first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh xdotool imagemagick
exe=${EXE:-build/default/src/app/channel-administrator}
example=$(realpath docs/examples/alpine-channel.xml)
export QTWEBENGINE_DISABLE_SANDBOX=1

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$0" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  win=""
  for _ in $(seq 50); do
    win=$(xdotool search --onlyvisible --name "^Nimra - Channel Administrator$" 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break; sleep 0.2
  done
  [ -n "$win" ] || { echo "the window did not appear" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  shot() { /usr/bin/import -window root -crop 794x550+$X+$Y +repage "$1"; }
  click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.5}"; }

  # Load the example through the open dialog: Alt+L, type the name, Enter.
  wait_for() {  # a window of that exact caption
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0; sleep 0.2
    done
    echo "no window \"$1\" appeared" >&2; return 1
  }
  sleep 1
  click 250 101 1         # a click makes the window take the keyboard
  xdotool key alt+l; wait_for "Open Control File"; sleep 0.5
  xdotool type --delay 5 "$1"; xdotool key Return; sleep 1.5
  click 250 101 1         # into the copyright, then the title: help follows the focus
  click 250 75 2
  shot docs/screenshot.png

  click 175 16 1          # the "Channel Images" tab
  click 60 77             # the fourth entry
  click 380 82 2          # into the image address: its help page
  shot docs/screenshot-images.png
' "$exe" "$example"
echo "docs/screenshot.png and docs/screenshot-images.png written"
