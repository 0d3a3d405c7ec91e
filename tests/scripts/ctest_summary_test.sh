#!/usr/bin/env bash
# scripts/ctest-summary.sh on the JUnit files of real ctest runs of made-up cases that
# pass or skip as the project's cases do: a gtest skip, an exit 77 after "Skipped: ...",
# a "skipped: ..." line that the case's skip expression catches, a disabled case; and on
# the results files of a real test program's made-up cases, as the memcheck run has them.
#   ctest_summary_test.sh SUMMARY_SCRIPT CMAKE CTEST MADE_UP_CASES
set -euo pipefail
summary=$1 cmake=$2 ctest=$3 made_up_cases=$4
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
    # "EARLIER|OWN": a gtest skip saying OWN after a program the case ran wrote lines
    # like a skip saying EARLIER.
    noisy) printf '[ RUN      ] A.B\nSkipped: %s\n/src/child_test.cpp:3: Skipped\n%s\n\n[  SKIPPED ] Child.Case (0 ms)\n/src/a_test.cpp:12: Skipped\n%s\n\n[  SKIPPED ] A.B (0 ms)\n' \
        "${message%%|*}" "${message%%|*}" "${message#*|}" >"$output"
      property='SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"' ;;
    exit77) printf 'Skipped: %s\n' "$message" >"$output"; code=77; property="SKIP_RETURN_CODE 77" ;;
    echoed) printf 'skipped: %s\n' "$message" >"$output"; property='SKIP_REGULAR_EXPRESSION "^skipped:"' ;;
    disabled) : >"$output"; property="DISABLED TRUE" ;;
    fail) printf '[  FAILED  ] 1 test.\n' >"$output"; code=1 ;;
  esac
  printf 'cat "%s"; exit %d\n' "$output" "$code" >"$project/case-$number.sh"
  echo "add_test(NAME $name COMMAND sh $project/case-$number.sh)" >>"$project/CMakeLists.txt"
  [ -z "$property" ] || echo "set_tests_properties($name PROPERTIES $property)" >>"$project/CMakeLists.txt"
}

# The memcheck run's results of "pass:name:" and "gtest:name:message" cases, one
# program run each, and the summary's arguments that name them: a name's last two parts
# are the program's, what comes before is the prefix ctest would give it.
memcheck_results() {
  local project=$1 number=0 spec
  shift
  for spec in "$@"; do
    local kind=${spec%%:*} rest=${spec#*:}
    local name=${rest%%:*} message=${rest#*:}
    local own=${name#"${name%.*.*}".}
    local results=$project/results-$((number += 1)).xml
    [ "$kind" = pass ] && message="" || message="=$message"
    "$made_up_cases" "--gtest_output=xml:$results" "$own$message" >/dev/null || true
    printf '%s\n' --prefix "${name%"$own"}" "$results"
  done
}

# check LABEL EXIT RUN TEXT CASE...: the summary of a run of CASEs exits with EXIT and
# prints TEXT (on standard output when it passes, on standard error when not). RUN is
# the Wine build (x86, x64) of scripts/test.sh's ctest run, or sanitized or memcheck.
check() {
  local label=$1 expected=$2 run=$3 text=$4
  shift 4
  local project=$work/${label// /-}
  mkdir -p "$project"
  local arguments=()
  if [ "$run" = memcheck ]; then
    mapfile -t arguments < <(memcheck_results "$project" "$@")
    arguments=(--memcheck "${arguments[@]}")
  else
    printf 'cmake_minimum_required(VERSION 3.20)\nproject(cases NONE)\nenable_testing()\n' >"$project/CMakeLists.txt"
    local number=0 spec
    for spec in "$@"; do add_case "$spec" $((number += 1)) "$project"; done
    "$cmake" -S "$project" -B "$project/build" >/dev/null
    "$ctest" --test-dir "$project/build" --output-junit "$project/results.xml" >/dev/null 2>&1 || true
    case $run in
      sanitized) arguments=(--sanitized "$project/results.xml") ;;
      *) arguments=("$project/results.xml" "$run" "the reason") ;;
    esac
  fi
  local status=0
  "$summary" "${arguments[@]}" >"$project/out" 2>"$project/err" || status=$?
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
check "fails on a run of no case" 1 x64 "names no case: the run ran none"
check "fails on a run that registered no Wine process case" 1 x86 \
  "  the process cases under Wine (wine.*): none passed" \
  pass:wine.stdcall.OstrelRun.PurchaseIsAnswered pass:lumba_config_windows.LumbaConfigUnderWine.Shows \
  pass:platform.entry_call_i386 pass:OstrelRun.PurchaseIsAnswered
check "fails on the stdcall cases failing where Wine runs the 32-bit programs" 1 x86 \
  "  the cases against the simulator's stdcall build (wine.stdcall.*): 1 failed" \
  "${passing[@]}" fail:wine.stdcall.fenwa.FenwaRun.CommitIsAnswered
check "takes a skip's text from the case's own skip, not from a program's lines before it" 1 x64 \
  "  Console.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal: xdotool is not installed (Debian: xdotool)" \
  "${passing[@]}" \
  "noisy:Console.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal:no pseudo-terminal here|xdotool is not installed (Debian: xdotool)"
check "holds the sanitized run, without Wine cases, to the allowed skips" 0 sanitized \
  "Skipped as allowed: 1 case(s) named /^Console\.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal$/" \
  pass:platform.entry_call_i386 pass:OstrelRun.PurchaseIsAnswered \
  "gtest:Console.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal:no pseudo-terminal here"
check "fails on a sanitized run's skip not on the list" 1 sanitized \
  "  lumba_config_gui.LumbaConfigWindow.Shows: Xvfb is not installed (Debian: xvfb); LumbaConfig is not shown" \
  pass:platform.entry_call_i386 pass:OstrelRun.PurchaseIsAnswered \
  "gtest:lumba_config_gui.LumbaConfigWindow.Shows:Xvfb is not installed (Debian: xvfb); LumbaConfig is not shown"
check "holds the memcheck run's cases, by their ctest names, to the allowed skips" 0 memcheck \
  "Skipped as allowed: 1 case(s) named /^fenwa\.FenwaRun\.ReadOnlyChequeFileStaysUnderItsName$/" \
  pass:OstrelRun.PurchaseIsAnswered \
  "gtest:fenwa.FenwaRun.ReadOnlyChequeFileStaysUnderItsName:on POSIX a file's own mode does not stop its removal"
check "fails on a memcheck run's skip not on the list" 1 memcheck \
  "  lumba_config_gui.LumbaConfigWindow.Shows: Xvfb is not installed (Debian: xvfb); LumbaConfig is not shown" \
  pass:OstrelRun.PurchaseIsAnswered \
  "gtest:lumba_config_gui.LumbaConfigWindow.Shows:Xvfb is not installed (Debian: xvfb); LumbaConfig is not shown"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
