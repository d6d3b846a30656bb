#!/usr/bin/env bash
# Builds the sanitize preset (AddressSanitizer + UndefinedBehaviorSanitizer) and runs the
# whole test suite under it, GUI tests included (offscreen).
#
#   scripts/sanitize.sh [build-dir] [ctest arguments...]    default build dir: build/sanitize
#
# Any report of either sanitizer fails the test that caused it. Leak reports are kept on;
# scripts/asan-suppressions.txt names the one third-party report that is no fault, and
# scripts/lsan-suppressions.txt names the third-party libraries whose one-time
# allocations at exit are not ours to free, and nothing of this program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --tests

build=build/sanitize
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  build=$1
  shift
fi
cmake --preset sanitize -B "$build"
cmake --build "$build" -j2

here=$(pwd)
strict=detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_invalid_pointer_pairs=1:suppressions=$here/scripts/asan-suppressions.txt
export LSAN_OPTIONS=suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

status=0
echo "== everything but the window, every check on"
ASAN_OPTIONS=$strict ctest --test-dir "$build" --output-on-failure --timeout 600 -E '^ui\.' "$@" || status=1

# The window's tests load Qt WebEngine, whose Chromium frees some objects with a sized
# delete of another size (new-delete-type-mismatch inside libQt6WebEngineCore, in
# QWebEnginePage's teardown). ASan cannot suppress that report per library, so only these
# tests run without that one check; every other check stays on. Qt's libraries keep no
# frame pointers, so leak stacks are unwound the slow, exact way: the suppressions of
# Qt's own functions must see the whole stack to match. Some of them start the editor as a
# child with a driver library preloaded ahead of the sanitizer's runtime, which is the
# driver's own (it links it); the runtime would refuse to start over that order.
echo "== the window (Qt WebEngine inside)"
ASAN_OPTIONS=$strict:new_delete_type_mismatch=0:fast_unwind_on_malloc=0:verify_asan_link_order=0 ctest --test-dir "$build" --output-on-failure --timeout 600 \
  -R '^ui\.' "$@" || status=1
exit $status
