#!/usr/bin/env bash
# Runs a command with an X display.
#
# Usage: scripts/with-display.sh COMMAND [ARGS...]
#
# If $DISPLAY is set and answers, COMMAND runs as it is. Otherwise an Xvfb
# server (1280x1024x24) is started on a free display number, COMMAND runs with
# DISPLAY set to it, and the server is stopped afterwards. The exit code is
# COMMAND's.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

if [ -n "${DISPLAY:-}" ] && timeout 5 xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/twinmirror-xvfb.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# -displayfd: Xvfb picks a free display number and writes it when ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display=
for _ in $(seq 1 200); do
  if [ -s "$work/display" ] && grep -q '^[0-9]\+$' "$work/display"; then
    display=$(head -n1 "$work/display")
    break
  fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "with-display.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=:$display
rc=0
"$@" || rc=$?
exit "$rc"
