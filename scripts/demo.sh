#!/usr/bin/env bash
# Runs one purchase through Ostrel against the bundled payment-library simulator and
# shows the output.dat it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/build.sh

demo=$(mktemp -d /tmp/ostrel-demo.XXXXXX)
key="$demo/registry/HKEY_LOCAL_MACHINE/software/Valto/Drovik Auth Library"
mkdir -p "$key" "$demo/exchange" "$demo/work"
printf '%s\0' "$PWD/build/simulator/drovik.dll" > "$key/LocationPath"
printf '%s\0' "$demo/exchange" > "$key/ExchangePath"

echo "\$ Ostrel /o1 /a221 /c643"
(cd "$demo/work" && REGISTRY_DIR="$demo/registry" "$OLDPWD/build/bin/Ostrel" /o1 /a221 /c643)
echo "exit code: $?"
echo
echo "$demo/exchange/output.dat (CR LF line ends shown as ^M\$):"
cat -A "$demo/exchange/output.dat"
echo
