#!/usr/bin/env bash
# Reads the JUnit file of scripts/test.sh's ctest run (ctest --output-junit), says what
# ran against what under Wine, and fails on every skipped case that is not on the list
# of allowed skips below: the run installed every tool the cases need and built and set
# up everything they use, so a case that skipped for want of one shows a fault of the run.
#   scripts/ctest-summary.sh RESULTS.xml WINE_BUILD WINE_BUILD_REASON
# WINE_BUILD is x86 or x64, as scripts/choose-wine-build.sh chose it.
set -euo pipefail
results=$1 wine_build=$2 wine_build_reason=$3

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

# One line per case: its status (run, fail, notrun, disabled), its name and, for a
# skipped case, the first line of what its skip says.
cases() {
  awk '
    function unescape(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function attribute(line, key,   rest) {
      rest = substr(line, index(line, " " key "=\"") + length(key) + 3)
      return substr(rest, 1, index(rest, "\"") - 1)
    }
    function flush() { if (name != "") print status "\t" name "\t" message; name = "" }
    /^[\t ]*<testcase / {
      flush(); name = unescape(attribute($0, "name")); status = attribute($0, "status")
      message = ""; follows = 0; next
    }
    {
      line = $0
      sub(/^[\t ]*<system-out>/, "", line)
      sub(/<\/system-out>$/, "", line)
      line = unescape(line)
      if (message != "") next
      # gtest: "file.cpp:12: Skipped", then the text; ctest: "Skipped: the text".
      if (follows) { message = line; follows = 0 }
      else if (line ~ /: Skipped$/) follows = 1
      else if (line ~ /^[Ss]kipped: /) message = substr(line, 10)
    }
    END { flush() }
  ' "$results"
}
list=$(cases)
if [ -z "$list" ]; then
  echo "$results names no case: ctest ran none" >&2
  exit 1
fi

# The number of cases whose status is $1 and whose name matches $2 but not $3.
count() {
  printf '%s\n' "$list" | awk -F'\t' -v status="$1" -v named="$2" -v unless="${3:-^$}" \
    '$1 == status && $2 ~ named && $2 !~ unless' | wc -l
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

case $wine_build in
  x86) programs="32-bit Windows programs" ;;
  *) programs="64-bit Windows programs" ;;
esac
echo "Under Wine ($wine_build_reason): $(count run '^wine\.' '^wine\.stdcall\.') process cases passed against the" \
  "$programs; $(count run '^lumba_config_windows\.') LumbaConfig dialog cases passed against its 64-bit build"
if [ "$wine_build" = x86 ]; then
  echo "Against the simulator's stdcall build: $(count run '^wine\.stdcall\.') cases passed under Wine with the 32-bit programs"
else
  echo "Against the simulator's stdcall build: not run, as the Wine cases run the 64-bit programs"
fi
echo "The 32-bit entry calls under qemu-i386: $(count run '^platform\.entry_call_i386$') case passed"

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
  exit 1
fi
