#!/usr/bin/env bash
# Runs a test on a virtual X screen of SIZE (e.g. 1366x768) with a real window manager
# (openbox), which frames windows as they appear, as a desktop does; offscreen tests cannot
# show a frame that comes late.
#   tests/app/under-window-manager.sh SIZE COMMAND [ARGUMENT...]
set -euo pipefail

size=$1
shift
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || {
  echo "O Xvfb não iniciou:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}
DISPLAY=":$(cat "$work/display")"
export DISPLAY
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager is up once it has taken the screen's selection.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
export QT_QPA_PLATFORM=xcb
"$@"
