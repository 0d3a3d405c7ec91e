#!/usr/bin/env bash
# Installs what is missing, sets up Wine, cross-compiles the Windows programs, builds
# everything, and runs every test: the process cases of Ostrel and Fenwa once against
# the POSIX programs and once against the Windows programs under Wine (the 32-bit ones
# where this machine's Wine runs 32-bit code, else their x86-64 build), and
# LumbaConfig's Windows dialogs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
scripts/setup-wine.sh
scripts/build-windows.sh
scripts/choose-wine-build.sh
WINE_TESTS=ON scripts/build.sh

log=$(mktemp /tmp/drovik-ctest.XXXXXX)
trap 'rm -f "$log"' EXIT
ctest --test-dir build --output-on-failure -j"$(nproc)" | tee "$log"

# Here Wine is set up, so a Windows case that skipped for want of it is a fault.
if grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: lumba_config_windows\..*\*\*\*Skipped' "$log"; then
  echo "LumbaConfig's Windows dialogs were not tested" >&2
  exit 1
fi
ran=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: (wine\.|lumba_config_windows\.).* Passed +[0-9.]+ sec$' "$log" || true)
skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: wine\..*\*\*\*Skipped' "$log" || true)
case $(cat build-wine/windows-build) in
  x86) programs="32-bit Windows programs" ;;
  *) programs="64-bit Windows programs" ;;
esac
echo "Under Wine: $ran cases passed against the $programs ($(cat build-wine/windows-build-reason); $skipped skipped, each saying why)"
stdcall=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: wine\.stdcall\..* Passed +[0-9.]+ sec$' "$log" || true)
qemu=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: platform\.entry_call_i386 .* Passed +[0-9.]+ sec$' "$log" || true)
echo "Against the stdcall simulator: $stdcall cases passed under Wine; the 32-bit entry calls under qemu-i386: $([ "$qemu" = 1 ] && echo passed || echo skipped)"

scripts/test-sanitized.sh
scripts/test-valgrind.sh
scripts/fuzz.sh
