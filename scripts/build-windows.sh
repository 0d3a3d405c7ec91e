#!/usr/bin/env bash
# Cross-compiles the programs for 32-bit Windows into build-windows/. Only compiled
# here: the machine cannot run 32-bit programs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j"$(nproc)"
echo "Windows programs linked:"
find build-windows -maxdepth 3 -name '*.exe' -printf '  %P\n' | sort
