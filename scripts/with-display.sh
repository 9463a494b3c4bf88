#!/usr/bin/env bash
# Runs a command with an X display and Mesa's OpenGL 4.6 core overrides.
# Uses the current display when one answers; otherwise starts Xvfb for the
# duration of the command. Audio goes to SDL's dummy driver unless the caller
# chose another.
set -euo pipefail

export MESA_GL_VERSION_OVERRIDE=4.6
export MESA_GLSL_VERSION_OVERRIDE=460
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

display_works() {
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  xdpyinfo >/dev/null 2>&1
}

if display_works; then
  exec "$@"
fi

for n in $(seq 90 120); do
  [ -e "/tmp/.X${n}-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY="$display"
"$@"
