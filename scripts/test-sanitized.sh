#!/usr/bin/env bash
# Builds everything, the programs, the simulator and the tests, with AddressSanitizer
# and UndefinedBehaviorSanitizer into build-asan/, and runs the whole test suite there.
# The programs the process tests start get the same settings (tests/support passes
# the *SAN_OPTIONS variables on to them).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# memcheck cannot run what the sanitizers built; scripts/test-valgrind.sh runs it on build/.
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E "under_memcheck|lumba_config_windows"
