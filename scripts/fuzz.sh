#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 60), starting from its seed corpus in fuzz/corpus/<target>/,
# which also holds the inputs of earlier findings. Fails on any finding; the input
# that shows it is left in build-fuzz/findings/.
#   scripts/fuzz.sh                     every target
#   FUZZ_SECONDS=600 scripts/fuzz.sh goods_file_fuzzer
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

findings=build-fuzz/findings
work=build-fuzz/corpus
rm -rf "$findings"
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# shellcheck source=scripts/job-sessions.sh
. scripts/job-sessions.sh
# However the run ends, no fuzz target runs on.
trap end_job_sessions EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a target's run in the background; its pid is in $!.
start_run() {
  local target=$1
  mkdir -p "$work/$target" "$findings/$target"
  # New inputs go to the first folder only: the seeds in the repository stay as they are.
  start_in_session "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/$target/" \
    "$work/$target" "fuzz/corpus/$target" >"$findings/$target.log" 2>&1
}

# Half the cores at a time, so that each target gets a core to itself.
parallel=$(( $(nproc) / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
failed=0
for ((i = 0; i < ${#targets[@]}; i += parallel)); do
  pids=()
  batch=("${targets[@]:i:parallel}")
  for target in "${batch[@]}"; do
    start_run "$target"
    pids+=($!)
  done
  for j in "${!batch[@]}"; do
    target=${batch[$j]}
    if wait "${pids[$j]}"; then
      echo "$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$findings/$target.log"), no finding"
    else
      echo "$target: FINDING (input in $findings/$target/):"
      grep -A40 -E '^==[0-9]+==ERROR|runtime error|expectation broken|^SUMMARY' "$findings/$target.log" | head -60
      failed=1
    fi
  done
done
exit $failed
