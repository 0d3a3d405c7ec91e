#!/usr/bin/env bash
# Installs what is missing, sets up Wine, cross-compiles the Windows programs, builds
# everything, and runs every test: the process cases of Ostrel and Fenwa once against
# the POSIX programs and once against the Windows programs under Wine (the 32-bit ones
# where this machine's Wine runs 32-bit code, else their x86-64 build), and
# LumbaConfig's Windows dialogs under Wine. A case may skip only where this machine or
# the case's design explains it (scripts/ctest-summary.sh lists those skips). The
# sanitized, memcheck and fuzz runs follow in turn, each only where all before it passed.
set -euo pipefail
cd "$(dirname "$0")/.."
results=""
# However the tests end, no Wine server of theirs runs on.
end_of_tests() {
  [ -z "$results" ] || rm -f "$results"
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

results=$(mktemp /tmp/drovik-ctest.XXXXXX)
plain_suite=passed
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "$results" || plain_suite=failed
# Also after a failed case: what skipped and what did not run may be why.
scripts/ctest-summary.sh "$results" "$(cat build-wine/windows-build)" "$(cat build-wine/windows-build-reason)" ||
  plain_suite=failed
if [ "$plain_suite" = failed ]; then
  echo "The plain suite failed; the sanitized, memcheck and fuzz runs do not follow." >&2
  exit 1
fi

scripts/test-sanitized.sh
scripts/test-valgrind.sh
scripts/fuzz.sh
