#!/usr/bin/env bash
# Saves a PNG of the X screen, or of one window, on $DISPLAY.
#
# Usage: scripts/screenshot.sh OUT.png [WINDOW-TITLE]
#
# Without a title: the whole screen (the root window). With a title: the
# visible window titled exactly WINDOW-TITLE, or else the first whose title
# contains it (a plain string, not a pattern, matched without regard to ASCII
# case; UTF-8 for Japanese titles). Wine windows under
# Managed=N are override-redirect windows and are found all the same. Waits up
# to TWINMIRROR_SCREENSHOT_WAIT seconds (default 5) for the window to appear.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUT.png [WINDOW-TITLE]" >&2
  exit 2
fi
out=$1
if [ -z "${DISPLAY:-}" ]; then
  echo "screenshot.sh: DISPLAY is not set (run under scripts/with-display.sh)" >&2
  exit 1
fi

if [ $# -eq 1 ]; then
  exec import -window root "png:$out"
fi

title=$2
# xdotool matches a POSIX extended regex: escape the title to a literal.
pattern=$(printf '%s' "$title" | sed 's/[][\.^$*+?(){}|\\]/\\&/g')
wait_s=${TWINMIRROR_SCREENSHOT_WAIT:-5}
deadline=$(( $(date +%s) + wait_s ))
id=
tries=0
while :; do
  ids=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true)
  id=
  for w in $ids; do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "$title" ]; then
      id=$w
      break
    fi
  done
  [ -n "$id" ] || id=$(printf '%s\n' $ids | head -n1)
  if [ -n "$id" ]; then
    # A window that has only just been mapped may not be painted yet.
    [ "$tries" -eq 0 ] || sleep 0.3
    break
  fi
  tries=$((tries + 1))
  if [ "$(date +%s)" -ge "$deadline" ]; then
    echo "screenshot.sh: no visible window titled like '$title'" >&2
    exit 1
  fi
  sleep 0.1
done

exec import -window "$id" "png:$out"
