#!/usr/bin/env bash
# Chooses the Windows build that the Wine cases run, once per machine: the 32-bit
# programs where this machine's Wine runs 32-bit code, the x86-64 build of the same
# sources where the kernel refuses the call Wine's WoW64 mode sets up 32-bit code with
# (some kernels do, often in light virtual machines). Any other failure of the 32-bit
# probe is an error: the 32-bit programs are the ones shipped. DROVIK_WINE_BUILD=x86
# or =x64 forces the choice; a forced build that cannot run here is an error.
# Writes build-wine/windows-build (the build) and build-wine/windows-build-reason.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=/dev/null
. build-wine/env.sh
# The probes' server would linger; nothing of them runs on after the choice.
trap scripts/stop-wine.sh EXIT
server_log_size=$(scripts/wine-server.sh log-size "$WINEPREFIX")
scripts/wine-server.sh start "$WINEPREFIX"

# Each probe's output, Wine's errors included, stays in build-wine/wine-probe-<build>.log
# and is shown where its failure is one. It goes to a file: Wine's services outlive
# the probe and would hold a pipe open.
# The 32-bit probe starts through the tests' launcher, as the 64-bit loader would hand
# it to start.exe (tests/windows/start_32bit.cpp).
runs() {
  local build=$1
  shift
  WINEDEBUG=-all,err+all timeout 120 setarch -R "$WINELOADER" "$@" </dev/null >"build-wine/wine-probe-$build.log" 2>&1 || true
  grep -q '^Windows code runs' "build-wine/wine-probe-$build.log"
}
windows_path() { local path="Z:$PWD/$1"; echo "${path//\//\\}"; }
# Why the probes of the builds named did not run, for an error message.
probe_output() {
  local build
  for build in "$@"; do
    echo "The $build probe's Wine wrote (build-wine/wine-probe-$build.log):"
    sed 's/^/  /' "build-wine/wine-probe-$build.log"
  done
  scripts/wine-server.sh log "$WINEPREFIX" "$server_log_size"
}

refused="this machine's kernel does not let Wine run 32-bit code: it ends a 64-bit process's 32-bit system call (int \$0x80), the call WoW64 sets up 32-bit code with, in SIGSEGV"

# WoW64 gives each 32-bit thread its %fs selector through the kernel's 32-bit system
# call entry (int $0x80, set_thread_area). A kernel without 32-bit emulation ends the
# process there with SIGSEGV, before Wine can say why: its output holds only the line
# telling that the probe starts in WoW64 mode, and the launcher's Windows error 1359,
# which Wine's CreateProcess returns for a process that ended while starting up.
refusal_shown() {
  local log=build-wine/wine-probe-x86.log
  [ "$(wc -l <"$log")" -eq 2 ] &&
    grep -qE '^[0-9a-f]+:err:environ:init_peb starting L".*wine_probe\.exe" in experimental wow64 mode$' "$log" &&
    grep -qE '^start_32bit: cannot start ".*wine_probe\.exe": Windows error 1359'$'\r''?$' "$log"
}
int80_answered() {
  cc -x c -o build-wine/int80-check - <<'C' || { echo "The int \$0x80 check did not compile" >&2; exit 1; }
int main(void) {
    long pid;
    __asm__ volatile("int $0x80" : "=a"(pid) : "a"(20L) : "memory"); /* getpid */
    return pid > 0 ? 0 : 1;
}
C
  local status
  status=$({ build-wine/int80-check; } 2>/dev/null; echo $?)
  [ "$status" -ne $((128 + 11)) ]
}
# Sets x86_failure to why the 32-bit probe did not run, as far as its output and the
# kernel tell.
explain_x86_failure() {
  if ! refusal_shown; then
    x86_failure="its output is not that of a kernel refusing 32-bit code"
  elif int80_answered; then
    x86_failure="its process ended while starting in WoW64 mode, but this machine's kernel answers the 32-bit system call (int \$0x80) WoW64 sets up 32-bit code with"
  else
    x86_failure=$refused
  fi
}

x86=no x64=no
runs x86 build-windows-x64/bin/start_32bit.exe "$(windows_path build-windows/bin/wine_probe.exe)" && x86=yes
runs x64 build-windows-x64/bin/wine_probe.exe && x64=yes
[ $x86 = yes ] || explain_x86_failure

case "${DROVIK_WINE_BUILD:-}" in
  "")
    if [ $x86 = yes ]; then
      build=x86 reason="Wine runs 32-bit code here"
    elif [ "$x86_failure" != "$refused" ]; then
      echo "Wine did not run the 32-bit Windows probe (build-windows/bin/wine_probe.exe), and $x86_failure: the 32-bit programs, the ones shipped, cannot be tested" >&2
      probe_output x86 >&2
      exit 1
    elif [ $x64 = yes ]; then
      build=x64 reason=$refused
    else
      echo "Wine runs neither the 32-bit nor the x86-64 Windows probe here ($refused): the Windows programs cannot be tested" >&2
      probe_output x86 x64 >&2
      exit 1
    fi ;;
  x86)
    if [ $x86 = no ]; then
      echo "DROVIK_WINE_BUILD=x86 asks for the 32-bit Windows programs, but Wine did not run build-windows/bin/wine_probe.exe: $x86_failure" >&2
      probe_output x86 >&2
      exit 1
    fi
    build=x86 reason="DROVIK_WINE_BUILD=x86" ;;
  x64)
    if [ $x64 = no ]; then
      echo "DROVIK_WINE_BUILD=x64 asks for the x86-64 Windows programs, but Wine does not run them here (build-windows-x64/bin/wine_probe.exe did not run)" >&2
      probe_output x64 >&2
      exit 1
    fi
    build=x64 reason="DROVIK_WINE_BUILD=x64" ;;
  *)
    echo "DROVIK_WINE_BUILD must be x86 or x64, not '$DROVIK_WINE_BUILD'" >&2
    exit 1 ;;
esac
echo "$build" > build-wine/windows-build
echo "$reason" > build-wine/windows-build-reason
echo "The Wine cases run the $([ $build = x86 ] && echo 32-bit || echo 64-bit) Windows programs ($reason)"
