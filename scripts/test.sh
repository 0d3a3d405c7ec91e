#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test, and cross-compiles
# the Windows programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/build-windows.sh
scripts/test-sanitized.sh
scripts/test-valgrind.sh
scripts/fuzz.sh
