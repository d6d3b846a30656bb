#!/usr/bin/env bash
# Renders the application icon into the PNG sizes that are committed beside it.
#
#   resources/icons/render.sh
#
# Run it after changing channel-administrator.svg or channel-administrator-16.svg.
# The PNGs are committed, so building the editor never needs this script or its
# tool: rsvg-convert (Debian package librsvg2-bin), installed here when missing.
set -euo pipefail
cd "$(dirname "$0")"

if ! command -v rsvg-convert >/dev/null; then
  ../../scripts/setup.sh librsvg2-bin
fi

# The 16-pixel size has its own drawing on a 16-pixel grid; the others scale
# the main drawing.
rsvg-convert -w 16 -h 16 channel-administrator-16.svg -o channel-administrator-16.png
for size in 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" channel-administrator.svg -o "channel-administrator-$size.png"
done
echo "Rendered: $(ls channel-administrator-*.png | tr '\n' ' ')"
