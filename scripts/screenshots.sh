#!/usr/bin/env bash
# Takes the README's screenshots of the real editor on a virtual display:
# docs/screenshot.png (channel settings of a loaded file) and
# docs/screenshot-images.png (image page, an image selected with its picture preview,
# its help shown) and
# docs/screenshot-check-all.png (the report of Check All Images; the channel's addresses
# point at a server on 127.0.0.1 that the script starts, so nothing leaves the machine) and
# docs/screenshot-add-images.png (the "Add Images" dialog after a paste on the image list) and
# docs/screenshot-contrast.png (a caption that reads badly, the warning under it), with its
# preview area as resources/help/caption-contrast.png for the help page, and
# docs/images/suggest-colours.png (the same image after Alt+G, "Suggest Colours").
# Needs a build (scripts/run.sh or scripts/test.sh) first.
#
# The preview fetches the pictures: they are drawn here and served from a web server on
# this machine only (127.0.0.1), and the example's picture addresses are pointed at it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh xdotool imagemagick python3 xclip
exe=${EXE:-build/default/src/app/channel-administrator}
# scripts/run.sh builds the editor alone, into build/editor.
[ -x "$exe" ] || [ -n "${EXE:-}" ] || exe=build/editor/src/app/channel-administrator
export QTWEBENGINE_DISABLE_SANDBOX=1

scratch=$(mktemp -d)
# The editor's own data (its recovery copy) in the scratch folder: a run stopped half-way
# leaves no work behind that the next run would be asked to recover.
export XDG_DATA_HOME="$scratch/data"
server_pid=""
server=""
silent=""
work=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  [ -n "$silent" ] && kill "$silent" 2>/dev/null || true
  rm -rf "$scratch" ${work:+"$work"}
}
trap cleanup EXIT
mkdir -p "$scratch/site/pics/small"
picture() {  # name, sky top, sky bottom, rock colour, snow line
  /usr/bin/convert -size 1600x1000 "gradient:$2-$3" \
    -fill "$4" -draw "polygon 0,1000 380,520 620,700 980,240 1600,1000" \
    -fill "$5" -draw "polygon 900,340 980,240 1070,360 1010,330 960,380" \
    -quality 88 "$scratch/site/pics/$1.jpg"
  /usr/bin/convert "$scratch/site/pics/$1.jpg" -resize 320x200 "$scratch/site/pics/small/$1.jpg"
}
picture matterhorn '#f7b267' '#4a5a8a' '#3a3a48' '#f4f4f8'
picture meadow '#9ed0f0' '#e8f4ff' '#3c6e2f' '#f0f0f0'
picture eiger '#7aa0d0' '#d8e4f0' '#4a4a50' '#ffffff'
picture glacier '#1c2a50' '#f0a070' '#506070' '#e0f0ff'
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$scratch/site" "$port" >/dev/null 2>&1 &
server_pid=$!
pictures=$port   # the check of Check All Images below brings a server of its own
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/pics/eiger.jpg')" 2>/dev/null && break
  sleep 0.1
done
# Only the picture addresses move; the channel's other addresses stay as the example has them.
example="$scratch/alpine-channel.xml"
sed -E "/<(loc|thumb)>/s#http://www\.example\.com/#http://127.0.0.1:$port/#" \
  docs/examples/alpine-channel.xml > "$example"

# Run inside each display below: finds the editor's window and sets X, Y, WIDTH and HEIGHT.
# The window found first can be replaced while it is being mapped, and reading its geometry
# then fails, so the search is repeated until the geometry can be read.
find_window='
  geometry=""
  for _ in $(seq 50); do
    win=$(xdotool search --onlyvisible --name "^Nimra - Channel Administrator$" 2>/dev/null | head -n1 || true)
    if [ -n "$win" ]; then geometry=$(xdotool getwindowgeometry --shell "$win" 2>/dev/null || true); fi
    [ -n "$geometry" ] && break; sleep 0.2
  done
  [ -n "$geometry" ] || { echo "the window did not appear" >&2; exit 1; }
  eval "$geometry"
'

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$0" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  '"$find_window"'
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
  click 60 77             # the fourth entry: its thumbnail comes into the preview
  click 380 82 3          # into the image address: its help page
  shot docs/screenshot-images.png
' "$exe" "$example"
# The contrast line: white typed on a pale sky for "Eiger north face" (its picture is the
# full image, no thumbnail), then Alt+G takes the colours from the picture.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$0" "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  '"$find_window"'
  shot() { /usr/bin/import -window root -crop 794x550+$X+$Y +repage "$1"; }
  click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.5}"; }
  typed() {  # field x, y, text
    click "$1" "$2"; xdotool key ctrl+a; xdotool type --delay 20 "$3"; sleep 0.3
  }
  sleep 1
  click 175 16 1          # the "Channel Images" tab
  click 60 51 3           # "Eiger north face": its picture comes into the preview
  typed 308 136 "#B8CCE4"
  typed 308 163 "#FFFFFF"
  sleep 1
  shot "$2"
  # The preview area alone, for the help panel: page origin (3, 28) plus the panel at (159, 192).
  /usr/bin/import -window root -crop 386x216+$((X + 162))+$((Y + 220)) +repage "$3"
  xdotool key alt+g; sleep 1
  # The image properties and the preview, after the suggestion.
  /usr/bin/import -window root -crop 392x412+$((X + 159))+$((Y + 30)) +repage "$4"
' "$exe" "$example" docs/screenshot-contrast.png resources/help/caption-contrast.png \
  docs/images/suggest-colours.png

# Check All Images: a channel whose addresses name a local server (python's http.server:
# 200 for a file, 404 for a missing one, 301 for a folder without its slash), an https
# address and a port where nothing listens; two captions read badly.
work=$(mktemp -d)
mkdir -p "$work/site/pics" "$work/site/thumbs" "$work/site/gallery"
for name in alpenglow eiger zermatt; do
  : > "$work/site/pics/$name.jpg"
done
: > "$work/site/thumbs/alpenglow.jpg"
: > "$work/site/thumbs/zermatt.jpg"
read -r port closed < <(python3 -c 'import socket
a=socket.socket(); a.bind(("127.0.0.1",0)); b=socket.socket(); b.bind(("127.0.0.1",0))
print(a.getsockname()[1], b.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
base="http://127.0.0.1:$port"
image() {  # title, address, thumbnail address[, background, font]
  printf '<image><title>%s</title><loc>%s</loc><thumb>%s</thumb><background>%s</background><font>%s</font></image>\n' \
    "$1" "$2" "$3" "${4:-#000000}" "${5:-#FFFFFF}"
}
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<provider><title>Alpine Views</title><images>'
  image "Zermatt" "$base/pics/zermatt.jpg" "$base/thumbs/zermatt.jpg" "#D8E4F0" "#FFFFFF"
  image "Matterhorn" "$base/pics/matterhorn.jpg" ""
  image "Alpenglow" "$base/pics/alpenglow.jpg" "$base/thumbs/alpenglow.jpg" "#F0A070" "#FFFF80"
  image "Glacier Lake" "$base/gallery" ""
  image "Eiger North Face" "$base/pics/eiger.jpg" "$base/thumbs/eiger.jpg"
  image "Jungfrau" "https://127.0.0.1:$port/pics/jungfrau.jpg" ""
  image "Lauterbrunnen" "http://127.0.0.1:$closed/pics/lauterbrunnen.jpg" ""
  echo '</images></provider>'
} > "$work/check-all.xml"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$0" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  '"$find_window"'
  click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.5}"; }
  wait_for() {
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0; sleep 0.2
    done
    echo "no window \"$1\" appeared" >&2; return 1
  }
  sleep 1
  click 250 101 1
  xdotool key alt+l; wait_for "Open Control File"; sleep 0.5
  xdotool type --delay 5 "$1"; xdotool key Return; sleep 1.5
  click 175 16 1          # the "Channel Images" tab
  click 479 452 3         # Check All Images; the report follows the progress box
  report=$(xdotool search --onlyvisible --name "^Check All Images$" | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$report")"
  /usr/bin/import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y +repage "$2"
' "$exe" "$work/check-all.xml" docs/screenshot-check-all.png

# Add Images: addresses pasted on the image list of the example, checked against the first
# server: new pictures (one without its thumbnail), pictures the file has already, a missing
# one, an https address, a line that is no address, a title twice, and an address of a
# server that takes the request and never answers, still being checked. The thumbnail rule
# is a pattern, as remembered in the editor's settings of this run.
mkdir -p "$scratch/site/new/small" "$scratch/site/more/small"
for name in zermatt wengen grindelwald murren; do : > "$scratch/site/new/$name.jpg"; done
for name in zermatt wengen grindelwald; do : > "$scratch/site/new/small/$name.jpg"; done
: > "$scratch/site/more/zermatt.jpg"; : > "$scratch/site/more/small/zermatt.jpg"
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True); time.sleep(600)' > "$scratch/silent.port" &
silent=$!
for _ in $(seq 50); do [ -s "$scratch/silent.port" ] && break; sleep 0.1; done
quiet_port=$(cat "$scratch/silent.port")
mkdir -p "$scratch/config/Nimra"
printf '[AddImages]\nthumbnailRule=pattern\nthumbnailPattern={folder}/small/{name}\n' \
  > "$scratch/config/Nimra/Channel Administrator.conf"
base="http://127.0.0.1:$pictures"
printf '%s\r\n' "$base/new/zermatt.jpg" "$base/new/wengen.jpg" "$base/pics/eiger.jpg" \
  "$base/new/grindelwald.jpg" "$base/new/murren.jpg" "$base/new/jungfrau.jpg" \
  "https://127.0.0.1:$pictures/new/aletsch.jpg" "$base/more/zermatt.jpg" \
  "http://127.0.0.1:$quiet_port/new/saas-fee.jpg" "www.example.com/new/lauterbrunnen.jpg" \
  > "$scratch/addresses.txt"

XDG_CONFIG_HOME="$scratch/config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$0" "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  '"$find_window"'
  click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.5}"; }
  sleep 1
  click 175 16 1          # the "Channel Images" tab
  click 60 400            # into the image list, below its entries
  xclip -selection clipboard < "$2"
  xdotool key ctrl+v
  dialog=""
  for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name "^Add Images\$" 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && break; sleep 0.2
  done
  [ -n "$dialog" ] || { echo "no window \"Add Images\" appeared" >&2; exit 1; }
  sleep 3                 # the answers come in; the silent server keeps its row checking
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  /usr/bin/import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y +repage "$3"
' "$exe" "$example" "$scratch/addresses.txt" docs/screenshot-add-images.png
echo "docs/screenshot.png, docs/screenshot-images.png, docs/screenshot-check-all.png," \
  "docs/screenshot-add-images.png, docs/screenshot-contrast.png," \
  "docs/images/suggest-colours.png and resources/help/caption-contrast.png written"

# The Add Pictures dialog, with a WebDAV server of its own.
./scripts/screenshot-add-pictures.sh
