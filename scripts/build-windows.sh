#!/usr/bin/env bash
# Cross-compiles the programs for 32-bit Windows into build-windows/, warnings as
# errors, with json-parser built for Windows from Debian's source package.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# json-parser: Debian's 1.1.0 with Debian's patches, as a static library for Ostrel.exe.
json=$top/build-windows/json-parser
if [ ! -f "$json/lib/libjsonparser.a" ]; then
  rm -rf "$json" && mkdir -p "$json/source" "$json/include" "$json/lib"
  (cd "$json/source" && apt-get source -qq libjsonparser >/dev/null 2>&1)
  unpacked=$(find "$json/source" -maxdepth 1 -type d -name 'libjsonparser-*' | head -n 1)
  cp "$unpacked/json.h" "$json/include/json.h"
  i686-w64-mingw32-gcc -O2 -c "$unpacked/json.c" -I"$unpacked" -o "$json/lib/json.o"
  i686-w64-mingw32-ar rcs "$json/lib/libjsonparser.a" "$json/lib/json.o"
fi

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DJSON_PARSER_INCLUDE_DIR="$json/include" -DJSON_PARSER_LIBRARY="$json/lib/libjsonparser.a" >/dev/null
cmake --build build-windows -j"$(nproc)"
echo "Windows programs linked:"
find build-windows -maxdepth 3 -name '*.exe' -printf '  %P\n' | sort
