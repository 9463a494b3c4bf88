#!/usr/bin/env bash
# Runs a command with an X display and Mesa's OpenGL 4.6 core overrides.
# Uses the current display when one answers; otherwise starts Xvfb for the
# duration of the command. Audio goes to SDL's dummy driver unless the caller
# chose another. TYX_XVFB_SCREEN=WxHxD (for example 1280x1024x24) always
# starts an Xvfb screen of that size (default 1920x1080x24).
set -euo pipefail

export MESA_GL_VERSION_OVERRIDE=4.6
export MESA_GLSL_VERSION_OVERRIDE=460
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

display_works() {
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  xdpyinfo >/dev/null 2>&1
}

screen="${TYX_XVFB_SCREEN:-}"
if [ -z "$screen" ] && display_works; then
  exec "$@"
fi
screen="${screen:-1920x1080x24}"

for n in $(seq 90 120); do
  [ -e "/tmp/.X${n}-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY="$display"
"$@"
