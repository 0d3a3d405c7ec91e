#!/usr/bin/env bash
# Installs, from Debian 12 (bookworm)'s packages, whatever the build and the tests need
# and the machine lacks. Uses sudo only when not already root.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev
  libjsonparser-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 dpkg-dev
  wine64 locales
  valgrind
  libfltk1.3-dev libxft-dev libfreetype-dev fonts-dejavu-core
  xvfb xdotool libgtk2.0-0
  clang libclang-rt-14-dev libbenchmark-dev
  g++-i686-linux-gnu qemu-user
)

# The Windows build compiles json-parser from Debian's source package.
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  sources_added=yes
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
has_russian_locale() { locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The names above, clang's runtime among them, the source line written below and the
# way the locale is made are bookworm's. Elsewhere nothing is changed: a system that
# has everything goes on, any other stops here rather than inside apt, CMake or a test.
release=$( (. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_CODENAME:-}") || true)
if [ "$release" != debian:bookworm ]; then
  system=$( (. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}") || true)
  echo "scripts/install-dependencies.sh installs Debian 12 (bookworm)'s packages; this system is ${system:-not one that /etc/os-release names}." >&2
  if [ ${#missing[@]} -gt 0 ] || [ "${sources_added:-}" = yes ] || ! has_russian_locale; then
    echo "Missing here:" >&2
    [ ${#missing[@]} -eq 0 ] || echo "  packages: ${missing[*]}" >&2
    [ "${sources_added:-}" != yes ] || echo "  a deb-src source line (the Windows build runs 'apt-get source libjsonparser')" >&2
    has_russian_locale || echo "  the ru_RU.UTF-8 locale (the Wine cases take their code pages from it)" >&2
    echo "Install or make their counterparts of this system by hand, then run this again; nothing was changed." >&2
    exit 1
  fi
  echo "Everything it installs or makes is here already: going on." >&2
fi

if { [ ${#missing[@]} -gt 0 ] || [ "${sources_added:-}" = yes ] || ! has_russian_locale; } &&
  [ ${#as_root[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
  echo "scripts/install-dependencies.sh has packages, a source line or a locale to install, which needs root: run it as root, or install sudo" >&2
  exit 1
fi

if [ "${sources_added:-}" = yes ]; then
  "${as_root[@]}" tee /etc/apt/sources.list.d/debian-sources.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  [ ${#missing[@]} -eq 0 ] && "${as_root[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Wine cases run as on the cash registers' Russian Windows (code pages 1251 and
# 866), which Wine takes from this locale.
if ! has_russian_locale; then
  "${as_root[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
