#!/usr/bin/env bash
# Builds everything, the programs, the simulator and the tests, with AddressSanitizer
# and UndefinedBehaviorSanitizer into build-asan/, and runs the whole test suite there.
# The programs the process tests start get the same settings (tests/support passes
# the *SAN_OPTIONS variables on to them). A skip that scripts/ctest-summary.sh does not
# allow fails the run, as in the plain suite.
set -euo pipefail
cd "$(dirname "$0")/.."
results=$(mktemp /tmp/drovik-sanitized.XXXXXX)
trap 'rm -f "$results"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# memcheck cannot run what the sanitizers built; scripts/test-valgrind.sh runs it on build/.
failed=0
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E "under_memcheck|lumba_config_windows" \
  --output-junit "$results" || failed=1
scripts/ctest-summary.sh --sanitized "$results" || failed=1
exit $failed
