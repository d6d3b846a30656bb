#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --tests
# Warnings in our own code fail the build here (and so in CI).
cmake --preset default -DNIMRA_WERROR=ON
cmake --build --preset default
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
ctest --preset default
