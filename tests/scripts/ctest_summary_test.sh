#!/usr/bin/env bash
# scripts/ctest-summary.sh on the JUnit files of real ctest runs of made-up cases that
# pass or skip as the project's cases do: a gtest skip, an exit 77 after "Skipped: ...",
# a "skipped: ..." line that the case's skip expression catches, a disabled case.
#   ctest_summary_test.sh SUMMARY_SCRIPT CMAKE CTEST
set -euo pipefail
summary=$1 cmake=$2 ctest=$3
work=$(mktemp -d /tmp/ctest-summary-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# A case from "kind:name:what its skip says", as a script and its lines in CMakeLists.txt.
add_case() {
  local kind=${1%%:*} rest=${1#*:}
  local name=${rest%%:*} message=${rest#*:} number=$2 project=$3
  local output=$project/case-$number.out code=0 property=""
  case $kind in
    pass) printf '[  PASSED  ] 1 test.\n' >"$output" ;;
    gtest) printf '[ RUN      ] A.B\n/src/a_test.cpp:12: Skipped\n%s\n\n[  SKIPPED ] A.B (0 ms)\n' "$message" >"$output"
      property='SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"' ;;
    exit77) printf 'Skipped: %s\n' "$message" >"$output"; code=77; property="SKIP_RETURN_CODE 77" ;;
    echoed) printf 'skipped: %s\n' "$message" >"$output"; property='SKIP_REGULAR_EXPRESSION "^skipped:"' ;;
    disabled) : >"$output"; property="DISABLED TRUE" ;;
  esac
  printf 'cat "%s"; exit %d\n' "$output" "$code" >"$project/case-$number.sh"
  echo "add_test(NAME $name COMMAND sh $project/case-$number.sh)" >>"$project/CMakeLists.txt"
  [ -z "$property" ] || echo "set_tests_properties($name PROPERTIES $property)" >>"$project/CMakeLists.txt"
}

# check LABEL EXIT WINE_BUILD TEXT CASE...: the summary of a run of CASEs exits with
# EXIT and prints TEXT (on standard output when it passes, on standard error when not).
check() {
  local label=$1 expected=$2 build=$3 text=$4
  shift 4
  local project=$work/${label// /-}
  mkdir -p "$project"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(cases NONE)\nenable_testing()\n' >"$project/CMakeLists.txt"
  local number=0 spec
  for spec in "$@"; do add_case "$spec" $((number += 1)) "$project"; done
  "$cmake" -S "$project" -B "$project/build" >/dev/null
  "$ctest" --test-dir "$project/build" --output-junit "$project/results.xml" >/dev/null 2>&1 || true
  local status=0
  "$summary" "$project/results.xml" "$build" "the reason" >"$project/out" 2>"$project/err" || status=$?
  local shown=$project/out
  [ "$expected" -eq 0 ] || shown=$project/err
  if [ "$status" -ne "$expected" ] || ! grep -qF -- "$text" "$shown"; then
    echo "FAILED: $label: exit $status (expected $expected), expected to see: $text"
    echo "  standard output:"; sed 's/^/    /' "$project/out"
    echo "  standard error:"; sed 's/^/    /' "$project/err"
    failures=$((failures + 1))
  else
    echo "ok: $label"
  fi
}

stdcall="the stdcall simulator is a 32-bit Windows DLL, and the Wine cases run the 32-bit programs only where \
this machine's Wine runs 32-bit code (scripts/choose-wine-build.sh)"
owner="a Wine prefix serves only the user who made it, so the run as another user with umask 0222 is a POSIX case"
passing=(pass:wine.OstrelRun.PurchaseIsAnswered pass:wine.fenwa.FenwaRun.AuthorizeIsAnswered
  pass:wine.stdcall.OstrelRun.PurchaseIsAnswered pass:lumba_config_windows.LumbaConfigUnderWine.Shows
  pass:platform.entry_call_i386 pass:OstrelRun.PurchaseIsAnswered)

check "counts what ran against what" 0 x86 \
  "Under Wine (the reason): 2 process cases passed against the 32-bit Windows programs; 1 LumbaConfig dialog cases passed against its 64-bit build" \
  "${passing[@]}"
check "counts the stdcall cases against the 32-bit programs" 0 x86 \
  "Against the simulator's stdcall build: 1 cases passed under Wine with the 32-bit programs" "${passing[@]}"
check "allows the skips the machine or the design explains" 0 x64 \
  "Skipped as allowed: 1 case(s) named /^wine\.(stdcall\.)?fenwa\.[A-Za-z]+/FenwaReadOnlyNewFiles\.RetryStillRebuildsTheQueue//" \
  "${passing[@]}" "exit77:wine.stdcall.FenwaRun.CommitIsAnswered:$stdcall" \
  "gtest:wine.fenwa.Umask/FenwaReadOnlyNewFiles.RetryStillRebuildsTheQueue/ReadOnly:$owner" \
  "gtest:Console.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal:no pseudo-terminal here" \
  "gtest:fenwa.FenwaRun.ReadOnlyChequeFileStaysUnderItsName:on POSIX a file's own mode does not stop its removal"
check "allows a Wine case's own skip against the stdcall build too" 0 x86 \
  "Skipped as allowed: 1 case(s) named /^wine\.(stdcall\.)?fenwa\.[A-Za-z]+/FenwaReadOnlyNewFiles\.RetryStillRebuildsTheQueue//" \
  "${passing[@]}" "gtest:wine.stdcall.fenwa.Umask/FenwaReadOnlyNewFiles.RetryStillRebuildsTheQueue/ReadOnly:$owner"
check "fails on the stdcall skip where Wine runs the 32-bit programs" 1 x86 \
  "  wine.stdcall.FenwaRun.CommitIsAnswered: $stdcall" \
  "${passing[@]}" "exit77:wine.stdcall.FenwaRun.CommitIsAnswered:$stdcall"
check "fails on a dialog case skipped for want of a tool" 1 x64 \
  "  lumba_config_windows.LumbaConfigUnderWine.Picks: xdotool is not installed (Debian: xdotool); the Windows dialogs are not shown" \
  "${passing[@]}" \
  "gtest:lumba_config_windows.LumbaConfigUnderWine.Picks:xdotool is not installed (Debian: xdotool); the Windows dialogs are not shown"
check "fails on the entry call case without its compiler" 1 x64 \
  "  platform.entry_call_i386: the 32-bit entry call test needs i686-linux-gnu-g++ and qemu-i386" \
  pass:OstrelRun.PurchaseIsAnswered \
  "echoed:platform.entry_call_i386:the 32-bit entry call test needs i686-linux-gnu-g++ and qemu-i386 (scripts/install-dependencies.sh)"
check "fails on an allowed case skipped for another reason" 1 x64 \
  "  wine.fenwa.Umask/FenwaReadOnlyNewFiles.RetryStillRebuildsTheQueue/ReadOnly: Xvfb is not installed (Debian: xvfb)" \
  "${passing[@]}" "gtest:wine.fenwa.Umask/FenwaReadOnlyNewFiles.RetryStillRebuildsTheQueue/ReadOnly:Xvfb is not installed (Debian: xvfb)"
check "fails on an allowed reason given by another case" 1 x64 \
  "  lumba_config_core.AdminMenu.AnEmptyPathIsHandedToTheLoaderAndItsRefusalReported: no pseudo-terminal here" \
  "${passing[@]}" "gtest:lumba_config_core.AdminMenu.AnEmptyPathIsHandedToTheLoaderAndItsRefusalReported:no pseudo-terminal here"
check "fails on a POSIX-only skip of a Wine case" 1 x64 \
  "  wine.fenwa.FenwaRun.TakesTheCommandWordAfterItsOwnUnquotedPath: on POSIX the command line holds the arguments alone" \
  "${passing[@]}" \
  "gtest:wine.fenwa.FenwaRun.TakesTheCommandWordAfterItsOwnUnquotedPath:on POSIX the command line holds the arguments alone"
check "fails on a skip that says nothing" 1 x64 "  Console.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal: (the case said nothing)" \
  "${passing[@]}" "gtest:Console.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal:"
check "fails on a disabled case" 1 x64 "  OstrelRun.Disabled: (the case said nothing)" \
  "${passing[@]}" "disabled:OstrelRun.Disabled:"
check "fails on a run of no case" 1 x64 "names no case: ctest ran none"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
