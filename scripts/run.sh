#!/usr/bin/env bash
# Installs what the editor needs that is missing, builds the editor alone (build/editor), and
# starts it with the arguments given (`./scripts/run.sh FILE` opens FILE). The tests' servers,
# keyring and tools are scripts/test.sh's.
set -euo pipefail
# The editor runs where the script was called from, so that a file named relative to there
# is still found; only the build runs in the source tree.
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
./scripts/setup.sh
cmake --preset editor
cmake --build --preset editor
exe=$root/build/editor/src/app/channel-administrator
if [ ! -x "$exe" ]; then
  echo "The build did not produce the editor ($exe); see the build output above." >&2
  exit 1
fi
# The editor itself decides whether the help browser may run without its sandbox (only as
# root, and only for the help pages bundled in the program).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the editor on a virtual display (xvfb-run)." >&2
  cd "$caller"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe" "$@"
fi
cd "$caller"
exec "$exe" "$@"
