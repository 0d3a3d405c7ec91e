#!/usr/bin/env bash
# Installs what is missing, sets up Wine, cross-compiles the Windows programs, builds
# everything, and runs every test: the process cases of Ostrel and Fenwa once against
# the POSIX programs and once against the Windows programs under Wine (the 32-bit ones
# where this machine's Wine runs 32-bit code, else their x86-64 build), and
# LumbaConfig's Windows dialogs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
log=""
# However the tests end, no Wine server of theirs runs on.
end_of_tests() {
  [ -z "$log" ] || rm -f "$log"
  scripts/stop-wine.sh
}
trap end_of_tests EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
scripts/install-dependencies.sh
# The run's Wine servers are its own: none that an earlier run left serves it, and
# their logs (build-wine/*.server.log) hold this run's lines only.
scripts/stop-wine.sh
rm -f build-wine/prefix.server.log build-wine/prefix-dialogs.server.log
scripts/setup-wine.sh
scripts/build-windows.sh
scripts/choose-wine-build.sh
WINE_TESTS=ON scripts/build.sh

log=$(mktemp /tmp/drovik-ctest.XXXXXX)
ctest --test-dir build --output-on-failure -j"$(nproc)" | tee "$log"

# Here Wine is set up, so a Windows case that skipped for want of it is a fault.
if grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: lumba_config_windows\..*\*\*\*Skipped' "$log"; then
  echo "LumbaConfig's Windows dialogs were not tested" >&2
  exit 1
fi
# The number of cases named $2 (but not $3) that ended as $1 says (passed, skipped).
cases() {
  local ended
  case $1 in passed) ended=' Passed +[0-9.]+ sec$' ;; skipped) ended='\*\*\*Skipped' ;; esac
  grep -E "^ *[0-9]+/[0-9]+ Test +#[0-9]+: ($2)" "$log" | grep -E "$ended" |
    { if [ -n "${3:-}" ]; then grep -vE "Test +#[0-9]+: ($3)"; else cat; fi; } | wc -l
}
case $(cat build-wine/windows-build) in
  x86) programs="32-bit Windows programs" ;;
  *) programs="64-bit Windows programs" ;;
esac
echo "Under Wine: $(cases passed 'wine\.|lumba_config_windows\.' 'wine\.stdcall\.') cases passed against the" \
  "$programs ($(cat build-wine/windows-build-reason); $(cases skipped 'wine\.' 'wine\.stdcall\.') skipped, each saying why)"
if [ "$(cat build-wine/windows-build)" = x86 ]; then
  echo "Against the simulator's stdcall build: $(cases passed 'wine\.stdcall\.') cases passed under Wine"
else
  echo "Against the simulator's stdcall build: not run, as the Wine cases run the 64-bit programs"
fi
echo "The 32-bit entry calls under qemu-i386: $([ "$(cases passed 'platform\.entry_call_i386')" = 1 ] && echo passed || echo skipped)"

scripts/test-sanitized.sh
scripts/test-valgrind.sh
scripts/fuzz.sh
