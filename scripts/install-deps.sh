#!/usr/bin/env bash
# Installs everything that Twinmirror's builds and tests need on Debian 12, as root.
# Idempotent: when every package is installed already, apt is not run at all,
# and the locale and compiler alternatives are only touched when they are wrong.
#
# Usage: scripts/install-deps.sh
set -euo pipefail

# Recommends are installed on purpose: Wine's X11 driver loads libxrender,
# libxrandr, libxcursor and friends at run time, and they are only Recommends
# of libwine.
PACKAGES=(
  # native build (unicode-data: the letter-case table of the native layer)
  cmake g++ make ninja-build googletest clang-format python3 unicode-data
  # Windows build: mingw-w64 with posix threads
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  # Wine 8 (64-bit only; "wine32 is missing" is harmless) and its fonts:
  # Japanese, Hangul, symbols and emoji (python3-fonttools: wine-prefix.sh
  # adds the emoji to the Japanese fonts)
  wine wine64 fonts-wine fonts-ipafont-gothic fonts-nanum fonts-symbola python3-fonttools
  # display, screenshots, window lookup
  xvfb xauth x11-utils xdotool imagemagick
  # Japanese locale, so that Wine's ANSI code page is 932
  locales
  # FAT volume tests
  fusefat bindfs fuse3 dosfstools
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: must run as root" >&2
  exit 1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # A source that cannot be reached makes update fail; what it could fetch
  # may still be enough, so let the install decide.
  apt-get update || echo "install-deps.sh: apt-get update failed; trying the install anyway" >&2
  apt-get install -y "${missing[@]}"
fi

# ja_JP.UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "install-deps.sh: generating ja_JP.UTF-8"
  if grep -qE '^[#[:space:]]*ja_JP\.UTF-8[[:space:]]+UTF-8' /etc/locale.gen; then
    sed -i -E 's/^[#[:space:]]*(ja_JP\.UTF-8[[:space:]]+UTF-8)/\1/' /etc/locale.gen
  else
    echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  fi
  locale-gen
fi

# The build calls x86_64-w64-mingw32-{gcc,g++}-posix by name; make the plain
# names posix too, so that anything calling them (windres preprocesses with
# x86_64-w64-mingw32-gcc) gets the same compiler.
for tool in gcc g++; do
  name=x86_64-w64-mingw32-$tool
  want=/usr/bin/$name-posix
  if update-alternatives --query "$name" >/dev/null 2>&1; then
    current=$(update-alternatives --query "$name" | sed -n 's/^Value: //p')
    if [ "$current" != "$want" ]; then
      update-alternatives --set "$name" "$want"
    fi
  fi
done

# Checks: fail loudly rather than leave a half-set-up machine.
if ! x86_64-w64-mingw32-g++-posix -v 2>&1 | grep -q '^Thread model: posix'; then
  echo "install-deps.sh: x86_64-w64-mingw32-g++-posix is not the posix-thread compiler" >&2
  exit 1
fi
if [ ! -d /usr/src/googletest ]; then
  echo "install-deps.sh: /usr/src/googletest is missing" >&2
  exit 1
fi
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "install-deps.sh: locale ja_JP.UTF-8 could not be generated" >&2
  exit 1
fi
if ! /usr/bin/python3 -c 'import fontTools.ttLib' 2>/dev/null; then
  echo "install-deps.sh: /usr/bin/python3 cannot import fontTools (python3-fonttools)" >&2
  exit 1
fi
echo "install-deps.sh: all dependencies present"
