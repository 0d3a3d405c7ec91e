#!/usr/bin/env bash
# Reads the JUnit files of a test run and fails on every skipped case that is not on the
# list of allowed skips below: the run installed every tool the cases need and built and
# set up everything they use, so a case that skipped for want of one shows a fault of the
# run. It fails too where a kind of case that the run should run here did not pass.
#   scripts/ctest-summary.sh RESULTS.xml WINE_BUILD WINE_BUILD_REASON
#     scripts/test.sh's ctest run (ctest --output-junit); says what ran against what
#     under Wine. WINE_BUILD is x86 or x64, as scripts/choose-wine-build.sh chose it.
#   scripts/ctest-summary.sh --sanitized RESULTS.xml
#     scripts/test-sanitized.sh's ctest run, which registers no Wine case.
#   scripts/ctest-summary.sh --memcheck [--prefix NAME_PREFIX] GTEST_RESULTS.xml...
#     scripts/test-valgrind.sh's runs of test programs (--gtest_output=xml); each file's
#     cases are named as ctest names them, NAME_PREFIX (as the files' program is
#     registered in ctest) before the test program's own name.
set -euo pipefail
run=plain wine_build="" wine_build_reason="" files=() prefixes=()
case ${1:-} in
  --sanitized | --memcheck)
    run=${1#--}
    shift
    prefix=""
    while [ $# -gt 0 ]; do
      if [ "$1" = --prefix ]; then
        prefix=$2
        shift 2
      else
        files+=("$1") prefixes+=("$prefix")
        shift
      fi
    done ;;
  *) files=("$1") prefixes=("") wine_build=$2 wine_build_reason=$3 ;;
esac

# The skips this machine or the case's own design explains: the case's ctest name and
# what its skip says, each an extended regular expression. What does not run under Wine
# by design does not run against the stdcall build either.
allowed_cases=() allowed_messages=()
allow() { allowed_cases+=("$1") allowed_messages+=("$2"); }
if [ "$wine_build" = x64 ]; then
  allow '^wine\.stdcall\.' '^the stdcall simulator is a 32-bit Windows DLL, and the Wine cases run the 32-bit programs only where'
fi
allow '^wine\.(stdcall\.)?[A-Za-z]+/OstrelExchangePath\.DecidesWhereTheResultsGo/' '^Wine stores a terminator after every text value'
allow '^wine\.(stdcall\.)?fenwa\.[A-Za-z]+/FenwaReadOnlyNewFiles\.RetryStillRebuildsTheQueue/' '^a Wine prefix serves only the user who made it'
allow '^fenwa\.FenwaRun\.TakesTheCommandWordAfterItsOwnUnquotedPath$' '^on POSIX the command line holds the arguments alone$'
allow '^fenwa\.FenwaRun\.ReadOnlyChequeFileStaysUnderItsName$' "^on POSIX a file's own mode does not stop its removal$"
# Where root may not become another user (a container without CAP_SETUID) or there is
# no pseudo-terminal, these cases cannot set up what they check.
allow '^(Registry\.|File\.|lumba_config_core\.SettingsRegistry\.)' '^cannot (run as an unprivileged user|drop root privileges) here$'
allow '^Console\.PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal$' '^no pseudo-terminal here$'

# One line per case of file $1, its names after prefix $2: its status (run, fail,
# notrun, disabled), its name and, for a skipped case, the first line of what its own
# skip says. ctest's file holds the case's output; a gtest file holds the skip itself.
cases_of() {
  awk -v prefix="$2" '
    function unescape(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function attribute(line, key,   rest) {
      rest = substr(line, index(line, " " key "=\"") + length(key) + 3)
      return substr(rest, 1, index(rest, "\"") - 1)
    }
    function flush() {
      if (name == "") return
      if (!gtest_file) message = gtest_skipped ? gtest_message : echoed_message
      print status "\t" name "\t" message
      name = ""
    }
    /^[\t ]*<testcase / {
      flush(); name = unescape(attribute($0, "name")); status = attribute($0, "status")
      message = marked_message = gtest_message = echoed_message = ""; gtest_skipped = marked = 0
      gtest_file = index($0, " result=\"") > 0
      if (gtest_file) {
        name = prefix unescape(attribute($0, "classname")) "." name
        if (attribute($0, "result") == "skipped") status = "notrun"
        else if (status == "notrun") status = "disabled"
      }
      next
    }
    gtest_file && /^[\t ]*<failure / { status = "fail"; next }
    # "file.cpp:12&#x0A;the text": the place of the skip, then what it says.
    gtest_file && /^[\t ]*<skipped message="/ {
      split(attribute($0, "message"), lines, "&#x0A;"); message = unescape(lines[2]); next
    }
    gtest_file { next }
    # ctest keeps the whole output, in which a program the case ran may have written
    # lines like a skip. A gtest case says "file.cpp:12: Skipped", then the text, then
    # "[  SKIPPED ] Suite.Case (0 ms)": its own skip is the last such text before that
    # line. A case that ctest skips on its exit code or output says "Skipped: the text"
    # last.
    {
      line = $0
      sub(/^[\t ]*<system-out>/, "", line)
      sub(/<\/system-out>$/, "", line)
      line = unescape(line)
      if (marked) { marked_message = line; marked = 0 }
      else if (line ~ /: Skipped$/) marked = 1
      else if (line ~ /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/) { gtest_message = marked_message; gtest_skipped = 1 }
      else if (line ~ /^[Ss]kipped: /) echoed_message = substr(line, 10)
    }
    END { flush() }
  ' "$1"
}
list=""
for i in "${!files[@]}"; do
  cases=$(cases_of "${files[$i]}" "${prefixes[$i]}")
  if [ -z "$cases" ]; then
    echo "${files[$i]} names no case: the run ran none" >&2
    exit 1
  fi
  list+=$cases$'\n'
done
list=${list%$'\n'}

# The number of cases whose status is $1 and whose name matches $2 but not $3.
count() {
  printf '%s\n' "$list" | awk -F'\t' -v status="$1" -v named="$2" -v unless="${3:-^$}" \
    '$1 == status && $2 ~ named && $2 !~ unless' | wc -l
}

# expect KIND NAMED [UNLESS]: the run should run the cases named so (a build that
# registered none of them passes without them): one must have passed and none failed.
unrun=()
expect() {
  local passed failed
  passed=$(count run "$2" "${3:-}")
  failed=$(count fail "$2" "${3:-}")
  if [ "$passed" -eq 0 ]; then
    unrun+=("$1: none passed")
  elif [ "$failed" -gt 0 ]; then
    unrun+=("$1: $failed failed")
  fi
}

# The allowed entry, by its index, that a skip of case $1 saying $2 is; none: -1.
allowed_entry() {
  local i
  for i in "${!allowed_cases[@]}"; do
    if [[ $1 =~ ${allowed_cases[$i]} && $2 =~ ${allowed_messages[$i]} ]]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

entry_call_kind="the 32-bit entry call case under qemu-i386 (platform.entry_call_i386)"
case $run in
  plain)
    case $wine_build in
      x86) programs="32-bit Windows programs" ;;
      *) programs="64-bit Windows programs" ;;
    esac
    echo "Under Wine ($wine_build_reason): $(count run '^wine\.' '^wine\.stdcall\.') process cases passed against the" \
      "$programs; $(count run '^lumba_config_windows\.') LumbaConfig dialog cases passed against its 64-bit build"
    expect "the process cases under Wine (wine.*)" '^wine\.' '^wine\.stdcall\.'
    expect "LumbaConfig's dialog cases under Wine (lumba_config_windows.*)" '^lumba_config_windows\.'
    if [ "$wine_build" = x86 ]; then
      echo "Against the simulator's stdcall build: $(count run '^wine\.stdcall\.') cases passed under Wine with the 32-bit programs"
      expect "the cases against the simulator's stdcall build (wine.stdcall.*)" '^wine\.stdcall\.'
    else
      echo "Against the simulator's stdcall build: not run, as the Wine cases run the 64-bit programs"
    fi
    echo "The 32-bit entry calls under qemu-i386: $(count run '^platform\.entry_call_i386$') case passed"
    expect "$entry_call_kind" '^platform\.entry_call_i386$' ;;
  sanitized) expect "$entry_call_kind" '^platform\.entry_call_i386$' ;;
esac

declare -A allowed_count=()
unexplained=()
while IFS=$'\t' read -r status name message; do
  [ "$status" = notrun ] || [ "$status" = disabled ] || continue
  entry=$(allowed_entry "$name" "$message")
  if [ "$entry" -ge 0 ]; then
    allowed_count[$entry]=$((${allowed_count[$entry]:-0} + 1))
  else
    unexplained+=("$name: ${message:-(the case said nothing)}")
  fi
done <<<"$list"

for entry in $(printf '%s\n' "${!allowed_count[@]}" | sort -n); do
  echo "Skipped as allowed: ${allowed_count[$entry]} case(s) named /${allowed_cases[$entry]}/, saying /${allowed_messages[$entry]}/"
done
if [ ${#unexplained[@]} -gt 0 ]; then
  echo "These cases skipped, though this run installed, built and set up what they need:" >&2
  printf '  %s\n' "${unexplained[@]}" >&2
fi
if [ ${#unrun[@]} -gt 0 ]; then
  echo "These kinds of case should run here, but did not all pass:" >&2
  printf '  %s\n' "${unrun[@]}" >&2
fi
[ ${#unexplained[@]} -eq 0 ] && [ ${#unrun[@]} -eq 0 ]
