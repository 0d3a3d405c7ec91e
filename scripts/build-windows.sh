#!/usr/bin/env bash
# Cross-compiles the programs for Windows, warnings as errors, with json-parser built
# for Windows from Debian's source package: for 32-bit Windows, the programs' target,
# into build-windows/, and for 64-bit Windows into build-windows-x64/, the build whose
# dialogs the tests show under Wine (this machine's Wine opens no 32-bit windows).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# json-parser: Debian's 1.1.0 with Debian's patches, as a static library for Ostrel.exe.
build_json_parser() {
  local json=$1 triplet=$2
  [ -f "$json/lib/libjsonparser.a" ] && return 0
  rm -rf "$json" && mkdir -p "$json/source" "$json/include" "$json/lib"
  (cd "$json/source" && apt-get source -qq libjsonparser >/dev/null 2>&1)
  local unpacked
  unpacked=$(find "$json/source" -maxdepth 1 -type d -name 'libjsonparser-*' | head -n 1)
  cp "$unpacked/json.h" "$json/include/json.h"
  "$triplet-gcc" -O2 -c "$unpacked/json.c" -I"$unpacked" -o "$json/lib/json.o"
  "$triplet-ar" rcs "$json/lib/libjsonparser.a" "$json/lib/json.o"
}

build_for_windows() {
  local build=$1 triplet=$2 toolchain=$3
  local json=$top/$build/json-parser
  build_json_parser "$json" "$triplet"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DJSON_PARSER_INCLUDE_DIR="$json/include" -DJSON_PARSER_LIBRARY="$json/lib/libjsonparser.a" >/dev/null
  cmake --build "$build" -j"$(nproc)"
  echo "Windows programs linked in $build:"
  find "$build" -maxdepth 3 -name '*.exe' -printf '  %P\n' | sort
}

build_for_windows build-windows i686-w64-mingw32 cmake/mingw-w64-i686.cmake
build_for_windows build-windows-x64 x86_64-w64-mingw32 cmake/mingw-w64-x86_64.cmake
