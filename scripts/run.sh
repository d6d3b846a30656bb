#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default
cmake --build --preset default
exe=build/default/src/app/channel-administrator
if [ ! -x "$exe" ]; then
  echo "The editor is not built yet: only the core library and its tests exist so far." >&2
  exit 1
fi
# The browser engine of the help panel refuses to start as root without this.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the editor on a virtual display (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe"
fi
exec "$exe"
