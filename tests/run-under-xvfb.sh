#!/usr/bin/env bash
# Runs one GUI test program on a private X server of its own, so that widget
# and OpenGL tests need no display and can run in parallel.
set -u
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
unset WAYLAND_DISPLAY
# Libraries the test program alone loads first (the sanitizer build's Mesa driver).
if [ -n "${PAVIO_PRELOAD:-}" ]; then
  LD_PRELOAD="$PAVIO_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
else
  "$@"
fi
