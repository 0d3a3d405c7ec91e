#!/usr/bin/env bash
# Ends the Wine servers of this checkout's prefixes (build-wine/prefix and
# build-wine/prefix-dialogs) and every Windows process running on them. The process
# cases start their prefix's server persistent, so without this it runs on after the
# tests, with two winedevice.exe, even once the checkout is gone.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-wine/env.sh ] || exit 0
# shellcheck source=/dev/null
. build-wine/env.sh
for prefix in "$WINEPREFIX" "$DROVIK_DIALOGS_WINEPREFIX"; do
  # A prefix that never had a server has no such file; asking there would make one.
  [ -f "$prefix/wineserver" ] || continue
  WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null || true  # exit code 1: none was running
  WINEPREFIX=$prefix "$WINESERVER" -w
done
