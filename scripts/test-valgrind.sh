#!/usr/bin/env bash
# Runs the process-level tests of Ostrel, Fenwa and LumbaConfig from build/ (made by
# scripts/build.sh) with the programs they start from build/bin under Valgrind's
# memcheck, and fails on anything memcheck reports in any of those programs, whatever
# the test looked at. The cases that start Fenwa otherwise are left out (see below).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
logs=$(mktemp -d /tmp/drovik-memcheck.XXXXXX)
# shellcheck source=scripts/job-sessions.sh
. scripts/job-sessions.sh
# However the run ends, none of its test programs and of what they started runs on.
trap 'end_job_sessions; rm -rf "$logs"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

export DROVIK_TEST_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
--errors-for-leak-kinds=definite --suppressions=$PWD/scripts/valgrind.supp --log-file=$logs/memcheck.%p.log"

# The test programs, each with the prefix of its cases' names in ctest (the names that
# scripts/ctest-summary.sh holds their skips to) and the tests to leave out: the library
# simulator's deliberate write through a null pointer, which memcheck rightly reports;
# LumbaConfig's file and folder pickers are GTK's own dialogs, which memcheck slows
# past the tests' waits and in which it reports GTK's own faults. Fenwa's inputs cases
# (FenwaInputs, FenwaAnswerCode) run its sanitizer build, which memcheck cannot run,
# and the run as another user (FenwaReadOnlyNewFiles) starts a copy of Fenwa through
# setpriv and sh: the wrapper reaches neither, so here they would run unchecked.
suites=(
  "ostrel_tests::*AFaultInTheLibrary*"
  "fenwa_tests:fenwa.:FenwaInputs.*:*/FenwaAnswerCode.*:*/FenwaReadOnlyNewFiles.*"
  "lumba_config_core_tests:lumba_config_core.:"
  "lumba_config_gui_tests:lumba_config_gui.:*Picker*"
)
shards=$(nproc)
[ "$shards" -gt 4 ] && shards=4

failed=0
results=()
for suite in "${suites[@]}"; do
  program=${suite%%:*} rest=${suite#*:}
  prefix=${rest%%:*} excluded=${rest#*:}
  pids=()
  for ((shard = 0; shard < shards; shard++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      start_in_session "$build/bin/$program" --gtest_filter="*${excluded:+-$excluded}" \
      --gtest_output="xml:$logs/$program.$shard.xml" >"$logs/$program.$shard.out" 2>&1
    pids+=($!)
    results+=(--prefix "$prefix" "$logs/$program.$shard.xml")
  done
  for ((shard = 0; shard < shards; shard++)); do
    if ! wait "${pids[$shard]}"; then
      echo "FAILED under memcheck: $program (shard $shard of $shards):"
      grep -E '^\[  FAILED  \]|Failure$' "$logs/$program.$shard.out" | head -40 || true
      failed=1
    fi
  done
done

scripts/ctest-summary.sh --memcheck "${results[@]}" || failed=1

checked=$(find "$logs" -name 'memcheck.*.log' | wc -l)
reports=$(find "$logs" -name 'memcheck.*.log' -size +0)
for report in $reports; do
  echo "memcheck report ($report):"
  cat "$report"
  failed=1
done
echo "memcheck ran $checked program runs; $(echo "$reports" | grep -c . || true) with a report"
[ "$checked" -gt 0 ] || { echo "memcheck saw no program run: DROVIK_TEST_WRAPPER was not applied"; exit 1; }
exit $failed
