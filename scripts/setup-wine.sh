#!/usr/bin/env bash
# Prepares build-wine/ for running the Windows programs under Wine on this machine:
# Wine's 32-bit Windows-side DLLs, taken from Debian's libwine:i386 of the installed
# Wine's version without installing it (wine64 runs 32-bit programs in its own WoW64
# mode with them; build-wine/libwine-i386/version names the version), and a fresh
# prefix whose debug settings trace MessageBoxA, the programs' only window.
# Writes build-wine/env.sh, which the test scripts source.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$PWD/build-wine
mkdir -p "$dir"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The 32-bit DLLs must be of the installed Wine's own version: the version fetched is
# recorded beside them, and an upgraded Wine has them fetched anew.
libwine_i386=$dir/libwine-i386
installed=$(dpkg-query -W -f='${Version}' "libwine:$(dpkg --print-architecture)") || {
  echo "libwine is not installed (scripts/install-dependencies.sh installs wine64)" >&2
  exit 1
}
fetched=$(cat "$libwine_i386/version" 2>/dev/null || true)
if [ "$fetched" != "$installed" ] || [ ! -d "$libwine_i386/usr/lib/i386-linux-gnu/wine/i386-windows" ]; then
  [ -z "$fetched" ] || echo "Wine's 32-bit DLLs in $libwine_i386 are of libwine $fetched, the installed Wine is $installed: fetching them again"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
    "${as_root[@]}" apt-get update -qq
  fi
  download=$(mktemp -d)
  (cd "$download" && apt-get download -qq "libwine:i386=$installed" 2>/dev/null ||
     { "${as_root[@]}" apt-get update -qq && apt-get download -qq "libwine:i386=$installed"; })
  rm -rf "$libwine_i386"
  dpkg-deb -x "$download"/libwine_*_i386.deb "$libwine_i386"
  rm -rf "$download"
  echo "$installed" > "$libwine_i386/version"
fi

cat > "$dir/env.sh" <<ENV
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
export WINEDLLPATH=$libwine_i386/usr/lib/i386-linux-gnu/wine
export WINEPREFIX=$dir/prefix
export DROVIK_DIALOGS_WINEPREFIX=$dir/prefix-dialogs
export WINEARCH=win64
ENV
# shellcheck source=/dev/null
. "$dir/env.sh"

# A prefix of its own for the process tests and one for the dialog tests, made side by
# side. The first program of a new prefix's server makes the prefix
# (scripts/wine-server.sh); it is ready once its user.reg holds the relay setting.
relay_setting='"RelayInclude"="user32.MessageBoxA"'
make_prefix() {
  local prefix=$1 out from status=0
  grep -qxF "$relay_setting" "$prefix/user.reg" 2>/dev/null && return 0
  rm -rf "$prefix"
  from=$(scripts/wine-server.sh log-size "$prefix")
  scripts/wine-server.sh start "$prefix"
  out=$(mktemp)
  # reg.exe by its path: a bare name would run through start.exe. setarch -R: see
  # docs/robustness.md, "Wine in the tests".
  WINEPREFIX=$prefix WINEDEBUG=-all,err+all setarch -R "$WINELOADER" "$prefix/drive_c/windows/system32/reg.exe" \
    add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'user32.MessageBoxA' /f >"$out" 2>&1 || status=$?
  # Its server writes the registry files as it ends.
  scripts/wine-server.sh stop "$prefix"
  if [ "$status" -ne 0 ] || ! grep -qxF "$relay_setting" "$prefix/user.reg" 2>/dev/null; then
    echo "The relay setting did not reach $prefix/user.reg (reg add: exit code $status); Wine wrote:" >&2
    sed 's/^/  /' "$out" >&2
    scripts/wine-server.sh log "$prefix" "$from" >&2
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
}
# Interrupted, it leaves no half-made prefix's Wine running.
trap 'kill $(jobs -p) 2>/dev/null || true; scripts/stop-wine.sh' EXIT
make_prefix "$dir/prefix" & tests=$!
make_prefix "$dir/prefix-dialogs" & dialogs=$!
wait "$tests"
wait "$dialogs"
echo "Wine ready in $dir"
