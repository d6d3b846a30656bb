#!/usr/bin/env bash
# Takes docs/screenshot-add-pictures.png: the "Add Pictures" dialog of the real editor on a
# virtual display, with rows in several states. The example channel is published (in the
# editor's settings of this run) to a WebDAV server on 127.0.0.1 that the script starts
# (lighttpd), so nothing leaves the machine. Needs a build first; scripts/screenshots.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh xdotool imagemagick python3 libimage-exiftool-perl
exe=${EXE:-build/default/src/app/channel-administrator}
export QTWEBENGINE_DISABLE_SANDBOX=1

scratch=$(mktemp -d)
dav=""
cleanup() {
  [ -n "$dav" ] && kill "$dav" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/site/pictures/thumbs" "$scratch/local" "$scratch/config"
cp docs/examples/alpine-channel.xml "$scratch/site/channel.xml"
# A picture taken earlier is on the server already: the new one of that name gets "-2".
/usr/bin/convert -size 800x600 gradient:'#203060'-'#e0a060' "$scratch/site/pictures/zermatt.jpg"

# The pictures: four photographs (one stored on its side, with its EXIF orientation), a logo
# with transparency, a text file named like a picture, a picture whose header claims a size
# that would need gigabytes, a photograph cut off in the middle.
photo() {  # name, sky top, sky bottom, rock colour, size
  /usr/bin/convert -size "${5:-1600x1000}" "gradient:$2-$3" \
    -fill "$4" -draw "polygon 0,1000 380,520 620,700 980,240 1600,1000" \
    -quality 88 "$scratch/local/$1"
}
photo "Zermatt.jpg" '#f7b267' '#4a5a8a' '#3a3a48'
photo "Lake Oeschinen.jpg" '#9ed0f0' '#e8f4ff' '#2f5e6e'
photo "Grindelwald.jpg" '#7aa0d0' '#d8e4f0' '#4a4a50'
photo "Aletsch.jpg" '#1c2a50' '#f0a070' '#506070'
/usr/bin/convert "$scratch/local/Aletsch.jpg" -rotate -90 "$scratch/local/Aletsch.jpg"
exiftool -q -overwrite_original -Orientation#=6 "$scratch/local/Aletsch.jpg" 2>/dev/null || true
/usr/bin/convert -size 400x400 xc:none -fill '#c03030' -draw 'circle 200,200 200,60' \
  "$scratch/local/club logo.png"
printf 'Things to photograph next summer:\n- the Matterhorn at dawn\n' > "$scratch/local/list.jpg"
python3 - "$scratch/local/huge.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", 90000, 90000, 8, 6, 0, 0, 0)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"\x78\x9c") + chunk(b"IEND", b""))
PY
photo "whole.jpg" '#7aa0d0' '#d8e4f0' '#4a4a50' 2400x1500
head -c $(($(stat -c %s "$scratch/local/whole.jpg") / 2)) "$scratch/local/whole.jpg" \
  > "$scratch/local/Eiger (unfinished).jpg"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$scratch/lighttpd.conf" <<CONF
server.document-root = "$scratch/site"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_webdav")
webdav.activate = "enable"
webdav.is-readonly = "disable"
server.errorlog = "$scratch/lighttpd.log"
CONF
/usr/sbin/lighttpd -D -f "$scratch/lighttpd.conf" &
dav=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/channel.xml')" 2>/dev/null && break
  sleep 0.1
done

XDG_CONFIG_HOME="$scratch/config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$0" "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  wait_for() {  # a window of that exact caption; sets win
    win=""
    for _ in $(seq 300); do
      win=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
      [ -n "$win" ] && return 0; sleep 0.2
    done
    echo "no window \"$1\" appeared" >&2; exit 1
  }
  wait_for "Nimra - Channel Administrator"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  click() { xdotool mousemove $((X + $1)) $((Y + $2)) click "${3:-1}"; sleep 0.5; }
  sleep 1
  click 175 16            # the "Channel Images" tab
  click 60 400 3          # the image list'"'"'s menu
  xdotool key Down Down Return
  sleep 1
  xdotool type --delay 10 "$5/"
  xdotool key Return
  sleep 1
  xdotool type --delay 20 "\"Zermatt.jpg\" \"Lake Oeschinen.jpg\" \"Aletsch.jpg\" \"club logo.png\" \"list.jpg\" \"huge.png\" \"Eiger (unfinished).jpg\" \"Grindelwald.jpg\""
  xdotool key Return
  wait_for "Publish"      # the file has no Publish settings yet
  xdotool type --delay 10 "$2"
  xdotool key Tab Tab Tab  # user, password, public address (no key file over http)
  xdotool type --delay 10 "$3"
  xdotool key Return
  sleep 1
  xdotool key Return      # Yes: plain http to the server on this machine
  wait_for "Add Pictures"
  sleep 4                 # the thumbnails are made, the folders on the server read
  eval "$(xdotool getwindowgeometry --shell "$win")"
  /usr/bin/import -window root -crop ${WIDTH}x${HEIGHT}+$X+$Y +repage "$4"
' "$exe" "$scratch/site/channel.xml" "http://127.0.0.1:$port/channel.xml" \
  "http://127.0.0.1:$port/channel.xml" docs/screenshot-add-pictures.png "$scratch/local"
echo "docs/screenshot-add-pictures.png written"
