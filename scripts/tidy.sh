#!/usr/bin/env bash
# Runs the static checks of the top .clang-tidy over every .cpp under src/, each file compiled
# as the build compiles it, one file per core; fails on any finding. ctest runs it as
# build.tidy. The build folder must be built: the checks read the generated headers too.
#
#   scripts/tidy.sh [build-dir] [tree]    defaults: build/default, this tree (checks tree/src)
#
# The findings differ between clang-tidy versions: the tree is kept clean for 14, Debian 12's
# (scripts/setup.sh --tests installs it). RUN_CLANG_TIDY and CLANG_TIDY name other programs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/default}
tree=${2:-$here}
run_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
tidy=${CLANG_TIDY:-clang-tidy-14}

# Without the programs the checks did not run, and that is no pass.
for program in "$run_tidy" "$tidy"; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$program is missing: scripts/setup.sh --tests installs it (package clang-tidy-14)" >&2
    exit 1
  fi
done
commands=$build/compile_commands.json
if [ ! -f "$commands" ]; then
  echo "$commands is missing: configure and build first" >&2
  exit 1
fi

# The database's own spelling of each source file, as run-clang-tidy matches it; a source
# file no target compiles would pass unchecked, so it fails here.
files=$(python3 - "$commands" "$tree/src" <<'EOF'
import json, os, re, sys

commands, src = sys.argv[1], sys.argv[2]
spelled = {}
with open(commands) as listing:
    for entry in json.load(listing):
        name = os.path.join(entry["directory"], entry["file"])
        spelled[os.path.realpath(name)] = name
unlisted = []
for folder, _, names in sorted(os.walk(src)):
    for name in sorted(n for n in names if n.endswith(".cpp")):
        path = os.path.join(folder, name)
        if os.path.realpath(path) in spelled:
            print("^" + re.escape(spelled[os.path.realpath(path)]) + "$")
        else:
            unlisted.append(path)
for path in unlisted:
    print(f"{path}: no target compiles it, so clang-tidy cannot check it", file=sys.stderr)
sys.exit(1 if unlisted else 0)
EOF
)
if [ -z "$files" ]; then
  echo "No source file under $tree/src" >&2
  exit 1
fi
mapfile -t patterns <<<"$files"

# Every file gets the top configuration, whatever .clang-tidy lies nearer to it; on one line
# (JSON is YAML too), so that the line naming each clang-tidy run can be left out below with
# the counts of suppressed warnings and the colours run-clang-tidy asks for.
config=$(python3 -c 'import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))' \
  "$here/.clang-tidy")
status=0
"$run_tidy" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -j "$(nproc)" -quiet \
  -config "$config" "${patterns[@]}" 2>&1 |
  sed -e 's/\x1b\[[0-9;]*m//g' -e '/^[^ ]*clang-tidy[^ ]* --use-color /d' \
    -e '/^[0-9]* warnings\{0,1\} generated\.$/d' || status=$?
if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings above, or clang-tidy failed (source files run: ${#patterns[@]})" >&2
  exit 1
fi
echo "clang-tidy: no findings (source files under $tree/src checked: ${#patterns[@]})"
