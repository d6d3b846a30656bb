#!/usr/bin/env bash
# Builds the Debian package of the editor:
#
#   ./scripts/package.sh
#
# Installs what is missing (the build packages plus dpkg-dev and file, which CPack
# needs to work out the package's dependencies), builds a release in build/package
# and packs it with CPack. The .deb lands in build/package/packages/; install it
# with `sudo apt-get install ./build/package/packages/<name>.deb`.
#
# Environment: BUILD_DIR (default build/package) picks another build folder;
# JOBS (default: all cores) limits the parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh dpkg-dev file

build_dir="${BUILD_DIR:-build/package}"
jobs="${JOBS:-$(nproc)}"

cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DNIMRA_BUILD_GUI=ON \
  -DNIMRA_BUILD_TESTS=OFF \
  -DNIMRA_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "$jobs"
(cd "$build_dir" && cpack -G DEB)

echo "Debian package:"
ls -1 "$build_dir"/packages/*.deb
