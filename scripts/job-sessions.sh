# shellcheck shell=bash
# Background jobs that a script ends with itself, sourced by scripts/test-valgrind.sh
# and scripts/fuzz.sh. Each job runs in a session of its own: the programs that the
# process tests start are each in a process group of their own, but stay in the session.
job_sessions=()

# Starts "$@" in the background in a new session. A background job of a script is no
# process group leader, so setsid makes the session in place: $! is the job's pid and
# the session's id.
start_in_session() {
  setsid "$@" &
  job_sessions+=($!)
}

# The live processes of the jobs' sessions, by their pids; a zombie has ended already.
job_session_processes() {
  local stat line fields sid
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    read -r -a fields <<<"${line##*) }"  # state, parent, process group, session, ...
    [ "${fields[0]}" != Z ] || continue
    for sid in "${job_sessions[@]}"; do
      if [ "${fields[3]}" = "$sid" ]; then
        stat=${stat#/proc/}
        echo "${stat%/stat}"
      fi
    done
  done
}

# Ends every process of the jobs' sessions: asks them to stop, gives them five seconds,
# then kills what is left, and reaps the jobs.
end_job_sessions() {
  [ ${#job_sessions[@]} -gt 0 ] || return 0
  local left deadline=$((SECONDS + 5))
  mapfile -t left < <(job_session_processes)
  [ ${#left[@]} -eq 0 ] || kill -TERM "${left[@]}" 2>/dev/null || true
  while [ ${#left[@]} -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    mapfile -t left < <(job_session_processes)
  done
  [ ${#left[@]} -eq 0 ] || kill -KILL "${left[@]}" 2>/dev/null || true
  wait "${job_sessions[@]}" 2>/dev/null || true
}
