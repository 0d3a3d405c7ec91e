#!/usr/bin/env bash
# Installs what is missing, sets up Wine, cross-compiles the Windows programs, builds
# everything, and runs every test (LumbaConfig's Windows dialogs among them, under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/setup-wine.sh
scripts/build-windows.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/test-sanitized.sh
scripts/test-valgrind.sh
scripts/fuzz.sh
