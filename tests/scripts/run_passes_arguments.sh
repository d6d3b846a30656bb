#!/usr/bin/env bash
# scripts/run.sh hands its arguments to the editor, and names of files relative to where it
# was called still name those files: run in a scratch copy of the tree whose set-up, build
# and editor are stand-ins, once with a display and once on the virtual one.
set -euo pipefail
run_sh=$1
scratch=$(mktemp -d /tmp/nimra-run-sh-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

root=$scratch/tree
mkdir -p "$root/scripts" "$root/build/editor/src/app" "$scratch/bin" "$scratch/caller/sub"
cp "$run_sh" "$root/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
# The virtual display's runner: its three options, then the program and its arguments.
printf '#!/bin/sh\necho xvfb >"%s/xvfb"\nshift 3\nexec "$@"\n' "$scratch" >"$scratch/bin/xvfb-run"
# The editor: where it runs and every argument, one a line, and whether each names a file.
cat >"$root/build/editor/src/app/channel-administrator" <<STANDIN
#!/bin/sh
{
  for a in "\$@"; do
    if [ -f "\$a" ]; then echo "file \$a"; else echo "arg \$a"; fi
  done
} >"$scratch/seen"
STANDIN
chmod +x "$root/scripts/"*.sh "$scratch/bin/"* "$root/build/editor/src/app/channel-administrator"
touch "$scratch/caller/sub/channel one.xml"

expected='file sub/channel one.xml
arg --version'
fail=0
for display in ":99" ""; do
  rm -f "$scratch/seen" "$scratch/xvfb"
  (cd "$scratch/caller" && DISPLAY=$display WAYLAND_DISPLAY= PATH="$scratch/bin:$PATH" \
    "$root/scripts/run.sh" "sub/channel one.xml" --version) 2>/dev/null
  seen=$(cat "$scratch/seen" 2>/dev/null || echo "<the editor did not start>")
  if [ "$seen" != "$expected" ]; then
    echo "DISPLAY='$display': the editor saw:"; echo "$seen"; echo "expected:"; echo "$expected"
    fail=1
  fi
  if [ -z "$display" ] && [ ! -f "$scratch/xvfb" ]; then
    echo "without a display the editor did not start on the virtual one"; fail=1
  fi
done
exit $fail
