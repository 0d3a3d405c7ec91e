#!/usr/bin/env bash
# Builds the programs, the payment-library simulator and the tests into build/.
# WINE_TESTS=ON also registers the process cases against the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWINE_TESTS="${WINE_TESTS:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
