#!/usr/bin/env bash
# Builds the benchmark programs and runs every one of them, printing their tables. The
# figures are the ones docs/performance.md records.
#
#   scripts/bench.sh [build-dir] [--callgrind]
#
#   build-dir     a build of the default preset (default: build/default; configured when absent)
#   --callgrind   also count instructions (valgrind) for loading and saving 100,000 images,
#                 ours against pugixml: the steady figure on a busy machine
#
# Environment: BENCH_REPEAT (runs per figure, default 5), BENCH_SIZES (default
# 1000,10000,100000), BENCH_SAVE_FOLDER (where saves go; default a folder under $TMPDIR).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
callgrind=0
for arg in "$@"; do
  case "$arg" in
    --callgrind) callgrind=1 ;;
    *) build=$arg ;;
  esac
done
repeat=${BENCH_REPEAT:-5}
sizes=${BENCH_SIZES:-1000,10000,100000}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default -B "$build"
fi
targets=(model_bench undo_bench head_scan_bench)
if grep -q '^NIMRA_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  targets+=(window_bench big_file_bench startup_bench preview_bench exit_bench)
  # It serves its addresses with the tests' loopback server, built with the tests.
  if ! grep -q '^NIMRA_BUILD_TESTS:BOOL=OFF' "$build/CMakeCache.txt"; then
    targets+=(check_all_bench add_images_bench add_pictures_bench upload_beside_check_bench)
  fi
fi
cmake --build "$build" -j2 --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
folder_arg=()
if [ -n "${BENCH_SAVE_FOLDER:-}" ]; then
  mkdir -p "$BENCH_SAVE_FOLDER"
  folder_arg=(--folder="$BENCH_SAVE_FOLDER")
fi

echo "== $(date -u +%FT%TZ) $(uname -m), $(nproc) cores, load:$(cut -d' ' -f1-3 /proc/loadavg)"
echo "== git $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src || echo ' + local changes in src')"
echo
echo "== model: load, save, add, delete (model_bench --repeat=$repeat --sizes=$sizes)"
"$build/bench/model_bench" --repeat="$repeat" --sizes="$sizes" "${folder_arg[@]}"
echo
echo "== undo: 1,000 Deletes kept as steps, then 1,000 undos; the recovery copy's GUI-thread part (undo_bench --sizes=$sizes)"
"$build/bench/undo_bench" --sizes="$sizes"
echo
echo "== opening a file whose declaration never ends (head_scan_bench)"
"$build/bench/head_scan_bench" "${folder_arg[@]}"

if [ -x "$build/bench/window_bench" ]; then
  echo
  echo "== window: drop a file, show and paint it (window_bench --sizes=$sizes)"
  "$build/bench/window_bench" --repeat=3 --sizes="$sizes"
  echo
  echo "== window: peak memory with 100,000 images loaded and shown (/usr/bin/time -v window_bench --rss=100000)"
  /usr/bin/time -v "$build/bench/window_bench" --rss=100000 2> "${TMPDIR:-/tmp}/nimra-bench-time.$$" |
    sed 's/^/  /'
  grep -E 'Maximum resident set size|Elapsed \(wall' "${TMPDIR:-/tmp}/nimra-bench-time.$$" | sed 's/^\s*/  /'
  rm -f "${TMPDIR:-/tmp}/nimra-bench-time.$$"
  echo
  echo "== large files in the window: Delete, undo, redo, page switches, Ctrl+S, the recovery copy (big_file_bench --repeat=$repeat)"
  XDG_DATA_HOME="${TMPDIR:-/tmp}/nimra-bench-data.$$" "$build/bench/big_file_bench" --repeat="$repeat" "${folder_arg[@]}" 2>/dev/null
  rm -rf "${TMPDIR:-/tmp}/nimra-bench-data.$$"
  echo
  echo "== start-up to the window shown (startup_bench --runs=10)"
  "$build/bench/startup_bench" --runs=10
  if [ -x "$build/bench/check_all_bench" ]; then
    echo
    echo "== Check All Images: 1,000 images with thumbnails, local servers answering after 50 ms (check_all_bench --runs=3)"
    "$build/bench/check_all_bench" --runs=3 2>/dev/null
  fi
  if [ -x "$build/bench/add_images_bench" ]; then
    echo
    echo "== many images at once: 2,000 pasted addresses answered after 50 ms, 10,000 lines, 2,000 rows added to 10,000 images (add_images_bench --runs=3)"
    "$build/bench/add_images_bench" --runs=3 2>/dev/null
  fi
  if [ -x "$build/bench/add_pictures_bench" ]; then
    echo
    echo "== pictures from this computer: thumbnails against vipsthumbnail, sftp uploads against sftp -b, the dialog with 1,000 files (add_pictures_bench --runs=5)"
    "$build/bench/add_pictures_bench" --runs=5 2>/dev/null
  fi
  if [ -x "$build/bench/upload_beside_check_bench" ]; then
    echo
    echo "== an address check beside an upload of pictures and a slow disk's read (upload_beside_check_bench)"
    "$build/bench/upload_beside_check_bench"
  fi
  if [ -x "$build/bench/exit_bench" ]; then
    echo
    echo "== quitting: Exit to the end of the process, after 0, 1 and 3 rounds of use (exit_bench --runs=5)"
    "$build/bench/exit_bench" --runs=5
  fi
  if [ -x "$build/bench/preview_bench" ]; then
    echo
    echo "== picture preview: 100 selections, pictures served after 20 ms (preview_bench)"
    "$build/bench/preview_bench" 2>/dev/null
    "$build/bench/preview_bench" --pace=5 2>/dev/null
  fi
fi

if [ "$callgrind" -eq 1 ]; then
  echo
  echo "== instructions (callgrind, inclusive), 100,000 images: ours against pugixml and expat alone, same bytes"
  out=${TMPDIR:-/tmp}/nimra-callgrind.$$
  inclusive() {  # $1 = model_bench --only, then grep patterns of the functions to report
    local only=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" \
      "$build/bench/model_bench" --repeat=1 --sizes=100000 --only="$only" "${folder_arg[@]}" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null > "$out.txt"
    for pattern in "$@"; do
      grep -m1 -F "$pattern" "$out.txt" | awk '{ gsub(",", "", $1); print $1 }'
    done
    rm -f "$out" "$out.txt"
  }
  read -r ours_load reader_load before_load expat_load ref_load < <(inclusive load 'uControlFile.cpp:TControlFile::TControlFile(std::' \
    'FastReader(' 'ExpatReader(' 'ExpatAlone(' 'pugi::xml_document::load_file(' | paste -sd' ')
  read -r ours_save ref_save < <(inclusive save 'TControlFile::SaveToFile(' 'PugiSafeSave(' | paste -sd' ')
  ratio() { echo "scale=2; $1 / $2" | bc; }
  printf '  %-38s %15s %15s %9s\n' operation instructions pugixml ratio
  printf '  %-38s %15s %15s %9s\n' "load: TControlFile(name)" "$ours_load" "$ref_load" "$(ratio "$ours_load" "$ref_load")"
  printf '  %-38s %15s %15s %9s\n' "load: the store's reader alone" "$reader_load" "$ref_load" "$(ratio "$reader_load" "$ref_load")"
  printf '  %-38s %15s %15s %9s\n' "load: the expat reader alone (before)" "$before_load" "$ref_load" "$(ratio "$before_load" "$ref_load")"
  printf '  %-38s %15s %15s %9s\n' "load: expat alone, no-op handlers" "$expat_load" "$ref_load" "$(ratio "$expat_load" "$ref_load")"
  printf '  %-38s %15s %15s %9s\n' "save: SaveToFile vs pugixml+fsync" "$ours_save" "$ref_save" "$(ratio "$ours_save" "$ref_save")"
fi
