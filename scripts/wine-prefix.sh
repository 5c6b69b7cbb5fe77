#!/usr/bin/env bash
# Creates a fresh 64-bit Wine prefix set up for Twinmirror's tests.
#
# Usage: scripts/wine-prefix.sh PREFIXDIR [--graphics null|x11]
#
#   --graphics x11   (default) windows go to $DISPLAY (use with-display.sh);
#                    needed for screenshots.
#   --graphics null  Wine's null graphics driver: windows, dialogs and
#                    messages work with no display at all (no screenshots).
#
# The prefix is built in a temporary folder beside PREFIXDIR and renamed into
# place when it is complete, so PREFIXDIR either does not exist or is a whole
# prefix. An existing Wine prefix (or empty folder) at PREFIXDIR is replaced,
# and programs still running in it are killed; any other existing path is
# refused. Takes about 10 s.
#
# What is set inside:
#   ANSI code page 932 (LANG/LC_ALL=ja_JP.UTF-8; checked in the registry)
#   HKCU\Software\Wine\X11 Driver  Managed=N   (no window manager: closing a
#                                                window costs no 2 s wait)
#   HKCU\Software\Wine\Drivers     Graphics=null (with --graphics null only)
#   HKCU\Software\Wine\Fonts\Replacements: the Japanese dialog fonts
#     (ＭＳ Ｐゴシック, ＭＳ ゴシック, MS UI Gothic, ...) -> the IPA Gothic fonts
#     with Symbola's glyphs beyond U+FFFF (emoji) added, built by
#     font-add-symbols.py as "Twinmirror PGothic" and "Twinmirror Gothic" in
#     C:\windows\Fonts: Wine 8 draws such a character only from the selected
#     font itself
#   HKLM\...\CurrentVersion\FontLink\SystemLink: those fonts fall back to
#     Nanum Gothic (Hangul) and Symbola (symbols) for the characters up to
#     U+FFFF that they lack, as Windows falls back through font linking
#   Wine's own fonts (fonts-wine: Marlett for the caption buttons, Tahoma,
#     MS Sans Serif...) copied into C:\windows\Fonts
#   HKLM\...\CurrentVersion\AeDebug Debugger="" and
#   HKCU\Software\Wine\WineDbg     ShowCrashDialog=0: an unhandled exception
#     ends the program at once with its exception code (access violation:
#     exit code 5, i.e. 0xC0000005 & 0xFF) and one "wine: Unhandled ..." line
#     on stderr. With winedbg attached, the exit code was 0 in about one crash
#     out of three, and its dump went to the program's stdout.
set -euo pipefail

usage() {
  echo "usage: $0 PREFIXDIR [--graphics null|x11]" >&2
  exit 2
}

prefix=
graphics=x11
while [ $# -gt 0 ]; do
  case "$1" in
    --graphics) [ $# -ge 2 ] || usage; graphics=$2; shift 2 ;;
    --graphics=*) graphics=${1#--graphics=}; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$prefix" ] || usage; prefix=$1; shift ;;
  esac
done
[ -n "$prefix" ] || usage
case "$graphics" in null|x11) ;; *) usage ;; esac

prefix=$(realpath -m -- "$prefix")
parent=$(dirname -- "$prefix")
name=$(basename -- "$prefix")

if [ -e "$prefix" ] || [ -L "$prefix" ]; then
  if [ -d "$prefix" ] && [ ! -L "$prefix" ] &&
     { [ -f "$prefix/system.reg" ] || [ -z "$(ls -A -- "$prefix")" ]; }; then
    :
  else
    echo "wine-prefix.sh: $prefix exists and is not a Wine prefix; not replacing it" >&2
    exit 1
  fi
fi

export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8
export WINEDEBUG=-all
unset WINELOADER WINESERVER

if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "wine-prefix.sh: locale ja_JP.UTF-8 is missing (run scripts/install-deps.sh)" >&2
  exit 1
fi

start=$(date +%s.%N)
mkdir -p -- "$parent"
tmp=$(mktemp -d -- "$parent/.$name.new.XXXXXX")
log=$tmp.log
# Debian's Wine keeps each prefix's server socket in a folder
# ${TMPDIR:-/tmp}/wine-XXXXXX named in PREFIX/wineserver; remove it with the
# prefix, or they pile up.
remove_server_dir() {
  local name base
  name=$(cat -- "$1/wineserver" 2>/dev/null) || return 0
  case "$name" in wine-??????) ;; *) return 0 ;; esac
  for base in "${TMPDIR:-/tmp}" /tmp; do
    if [ -d "$base/$name" ] && [ ! -L "$base/$name" ] && [ -O "$base/$name" ]; then
      rm -rf -- "${base:?}/$name"
    fi
  done
}
cleanup() {
  if [ -n "${tmp:-}" ] && [ -d "$tmp" ]; then
    WINEPREFIX=$tmp wineserver -k >/dev/null 2>&1 || true
    remove_server_dir "$tmp"
    rm -rf -- "$tmp"
  fi
  rm -f -- "$log"
  for job in "${font_jobs[@]}"; do kill "$job" 2>/dev/null || true; done
  if [ -n "${fonts:-}" ]; then
    wait 2>/dev/null || true
    rm -rf -- "$fonts"
  fi
}
font_jobs=()
trap cleanup EXIT

# The fonts with the emoji added take a few seconds to build: done while
# wineboot runs, in a folder beside the new prefix.
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
ipa=/usr/share/fonts/opentype/ipafont-gothic
symbola=/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf
for font in "$ipa/ipag.ttf" "$ipa/ipagp.ttf" "$symbola"; do
  [ -f "$font" ] || { echo "wine-prefix.sh: $font is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done
fonts=$tmp.fonts
mkdir -- "$fonts"
build_font() {
  /usr/bin/python3 "$here/font-add-symbols.py" "$1" "$symbola" "$2" "$fonts/$3" \
    >"$fonts/$3.log" 2>&1 &
  font_jobs+=($!)
}
build_font "$ipa/ipag.ttf" "Twinmirror Gothic" twinmirror-gothic.ttf
build_font "$ipa/ipagp.ttf" "Twinmirror PGothic" twinmirror-pgothic.ttf

export WINEPREFIX=$tmp
# wineboot's output is shown only when it fails.
wineboot -i </dev/null >"$log" 2>&1 || {
  cat "$log" >&2
  echo "wine-prefix.sh: wineboot -i failed" >&2
  exit 1
}
rm -f -- "$log"

# Debian's Wine 8 does not find its own fonts in /usr/share/wine/fonts
# (fonts-wine): without Marlett the caption buttons show the letters "0 1 r".
# It does read C:\windows\Fonts, so they are copied there.
if [ -d /usr/share/wine/fonts ]; then
  mkdir -p -- "$tmp/drive_c/windows/Fonts"
  cp -- /usr/share/wine/fonts/* "$tmp/drive_c/windows/Fonts/"
fi
[ -f "$tmp/drive_c/windows/Fonts/marlett.ttf" ] ||
  { echo "wine-prefix.sh: marlett.ttf is missing (install fonts-wine)" >&2; exit 1; }
for job in "${font_jobs[@]}"; do
  wait "$job" || {
    cat -- "$fonts"/*.log >&2
    echo "wine-prefix.sh: font-add-symbols.py failed" >&2
    exit 1
  }
done
font_jobs=()
mkdir -p -- "$tmp/drive_c/windows/Fonts"
mv -- "$fonts"/*.ttf "$tmp/drive_c/windows/Fonts/"
rm -rf -- "$fonts"
fonts=

# One REG_MULTI_SZ value of a .reg file: "NAME"=hex(7): and the UTF-16LE
# bytes of each string with its NUL, then the closing NUL.
multi_sz() {
  local name=$1 hex
  shift
  hex=$({ printf '%s\0' "$@"; printf '\0'; } | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 |
    tr -s ' \n' ',' | sed 's/^,//; s/,$//')
  printf '"%s"=hex(7):%s\r\n' "$name" "$hex"
}

# The registry settings, as a UTF-16LE .reg file so that the Japanese font
# names arrive whole whatever the code page.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n'
  printf '"Managed"="N"\r\n\r\n'
  if [ "$graphics" = null ]; then
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n'
    printf '"Graphics"="null"\r\n\r\n'
  fi
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="Twinmirror PGothic"\r\n'
  printf '"ＭＳ ゴシック"="Twinmirror Gothic"\r\n'
  printf '"ＭＳ ＵＩ ゴシック"="Twinmirror PGothic"\r\n'
  printf '"MS PGothic"="Twinmirror PGothic"\r\n'
  printf '"MS Gothic"="Twinmirror Gothic"\r\n'
  printf '"MS UI Gothic"="Twinmirror PGothic"\r\n'
  printf '\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
  multi_sz 'Twinmirror PGothic' 'NanumGothic.ttf,NanumGothic' 'Symbola_hint.ttf,Symbola'
  multi_sz 'Twinmirror Gothic' 'NanumGothicCoding.ttf,NanumGothicCoding' 'Symbola_hint.ttf,Symbola'
  printf '\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n'
  printf '"ShowCrashDialog"=dword:00000000\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n'
  printf '"Auto"="1"\r\n'
  printf '"Debugger"=""\r\n\r\n'
} | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$tmp/drive_c/twinmirror-settings.reg"

# Imported while the wineserver of wineboot is still up (one wait instead of
# two: each wait for the server to end costs 2 to 5 s); the final wait also
# makes the server write the registry files.
wine regedit /S 'C:\twinmirror-settings.reg' </dev/null >/dev/null 2>&1
wineserver -w
rm -f -- "$tmp/drive_c/twinmirror-settings.reg"

# Checks, from the registry files that wineserver has written back.
fail() { echo "wine-prefix.sh: $*" >&2; exit 1; }
grep -q '^"ACP"="932"' "$tmp/system.reg" || fail "ANSI code page is not 932"
grep -q '^"Managed"="N"' "$tmp/user.reg" || fail "X11 Driver\\Managed was not set"
grep -q '^"MS UI Gothic"="Twinmirror PGothic"' "$tmp/user.reg" || fail "font replacements were not set"
for font in twinmirror-gothic.ttf twinmirror-pgothic.ttf; do
  [ -s "$tmp/drive_c/windows/Fonts/$font" ] || fail "$font is missing from C:\\windows\\Fonts"
done
links='"NanumGothic.ttf,NanumGothic\0Symbola_hint.ttf,Symbola\0"'
grep -qF "\"Twinmirror PGothic\"=str(7):$links" "$tmp/system.reg" || fail "font links were not set"
grep -q '^"Debugger"=""' "$tmp/system.reg" || fail "AeDebug\\Debugger was not cleared"
if [ "$graphics" = null ]; then
  grep -q '^"Graphics"="null"' "$tmp/user.reg" || fail "Drivers\\Graphics was not set"
fi
# The stamp: wine-run remakes a prefix of ours whose script hash is stale.
script_hash=$(cat -- "${BASH_SOURCE[0]}" "$here/font-add-symbols.py" | sha256sum | cut -c1-16)
printf 'graphics=%s\nscript=%s\n' "$graphics" "$script_hash" >"$tmp/twinmirror-prefix.txt"

# Put it in place.
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  remove_server_dir "$prefix"
  rm -rf -- "$prefix"
fi
mv -T -- "$tmp" "$prefix"
tmp=

end=$(date +%s.%N)
awk -v p="$prefix" -v g="$graphics" -v s="$start" -v e="$end" \
  'BEGIN { printf "wine-prefix.sh: %s ready (graphics=%s, %.1f s)\n", p, g, e - s }' >&2
