#!/usr/bin/env bash
# Starts and stops the Wine server of one prefix. The scripts and the tests start a
# prefix's server only this way, before any Wine program runs there, so that the
# server's standard error goes to <prefix>.server.log for the whole run instead of
# to whichever program happened to find none running.
#
#   wine-server.sh start PREFIX   starts a persistent server unless one runs, and checks
#                                 that a new one answers (on a new prefix Wine makes the
#                                 prefix first, which takes a while)
#   wine-server.sh stop PREFIX    ends the server and waits until no process of the
#                                 prefix runs any more
#   wine-server.sh log-size PREFIX  prints the size of the server's log, for a later
#   wine-server.sh log PREFIX FROM  showing what the server wrote from byte FROM on, for a
#                                 step that failed
#
# Needs WINELOADER and WINESERVER (build-wine/env.sh); exits 1, saying why, on failure.
set -euo pipefail
case "$#:${1:-}" in
  2:start | 2:stop | 2:log-size | 3:log) ;;
  *) echo "usage: $0 start|stop|log-size PREFIX, or log PREFIX FROM" >&2; exit 2 ;;
esac
action=$1
prefix=${2%/}
server_log=$prefix.server.log
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all,err+all}
wine_dir=$(dirname "$(readlink -f "$WINELOADER")")

# The server's lines written since `from` (a size of its log), indented.
log() {
  local from=$1
  [ "$(log_size)" -gt "$from" ] || return 0
  echo "The Wine server of $prefix wrote meanwhile ($server_log):"
  tail -c +"$((from + 1))" "$server_log" | sed 's/^/  /'
}

log_size() { if [ -f "$server_log" ]; then stat -c %s "$server_log"; else echo 0; fi; }

# A registry read proves that the server answers the requests every step needs. reg.exe
# runs by its path: a bare name would be started through start.exe, a second process
# whose faults would pass for the server's. setarch -R: see docs/robustness.md, "Wine
# in the tests".
answers() {
  timeout 300 setarch -R "$WINELOADER" "$prefix/drive_c/windows/system32/reg.exe" query \
    'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v CurrentVersion </dev/null
}

start_once() {
  local out status=0
  "$WINESERVER" -p </dev/null >/dev/null 2>>"$server_log" || status=$?
  case $status in
    2) return 0 ;;  # one runs already
    0) ;;
    *) echo "wineserver -p for $prefix ended with exit code $status" >&2; return 1 ;;
  esac
  out=$(mktemp)
  answers >"$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "The new Wine server of $prefix does not answer: reading its registry with reg.exe" \
      "ended with exit code $status; Wine wrote:" >&2
    sed 's/^/  /' "$out" >&2
  fi
  rm -f "$out"
  return "$status"
}

start() {
  mkdir -p "$prefix"
  local from
  from=$(log_size)
  start_once && return 0
  log "$from" >&2
  echo "Trying once more to start the Wine server of $prefix" >&2
  stop
  from=$(log_size)
  start_once && return 0
  log "$from" >&2
  return 1
}

# The processes of the prefix that have not ended (a zombie waits only to be reaped):
# Wine's loader and server (wine*, beside the loader) whose environment names the prefix.
prefix_processes() {
  local environment process stat
  for environment in $(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
    process=${environment%/environ}
    read -r stat 2>/dev/null <"$process/stat" || continue
    stat=${stat##*) }
    case ${stat%% *} in Z | X) continue ;; esac
    if [[ $(readlink "$process/exe" 2>/dev/null) == "$wine_dir"/wine* ]]; then echo "${process#/proc/}"; fi
  done
}

# Waits up to `seconds` for the prefix's processes to end; true when none is left.
none_left_within() {
  local seconds=$1 waited=0
  while [ -n "$(prefix_processes)" ]; do
    [ "$waited" -ge $((seconds * 10)) ] && return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

stop() {
  # A prefix that never had a server has no such file; asking there would make one.
  if [ -f "$prefix/wineserver" ]; then
    "$WINESERVER" -k 2>/dev/null || true  # exit code 1: none was running
    "$WINESERVER" -w || true  # waits for the server to end
  fi
  none_left_within 30 && return 0
  local left pid
  left=$(prefix_processes)
  echo "Still running on $prefix 30 s after its server ended, now killed:" >&2
  for pid in $left; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done
  none_left_within 10 && return 0
  echo "Still running on $prefix after being killed: $(prefix_processes | tr '\n' ' ')" >&2
  return 1
}

"${action/-/_}" "${@:3}"
