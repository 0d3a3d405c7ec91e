#!/usr/bin/env bash
# Ends the Wine servers of this checkout's prefixes (build-wine/prefix and
# build-wine/prefix-dialogs) and waits until no Windows process runs on them. The
# process cases start their prefix's server persistent, so without this it runs on
# after the tests, with two winedevice.exe, even once the checkout is gone.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-wine/env.sh ] || exit 0
# shellcheck source=/dev/null
. build-wine/env.sh
status=0
for prefix in "$WINEPREFIX" "$DROVIK_DIALOGS_WINEPREFIX"; do
  scripts/wine-server.sh stop "$prefix" || status=1
done
exit $status
