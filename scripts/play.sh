#!/usr/bin/env bash
# Builds everything and plays the sample demo.
#
# The demo is composed from content/ (art, timeline, shaders) with the song
# and data textures that tyx-gen synthesises, in build/release/run. With a
# display the player shows it in a window with sound; without one the demo is
# rendered to a video instead, and the script says where. Arguments go to the
# player (tyxplay --help), for example: bash scripts/play.sh --no-launcher
# When the display's only OpenGL is Mesa's software renderer, Mesa is told to
# give OpenGL 4.6 (scripts/mesa-overrides.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

echo "== building"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release

bin="$root/build/release"
run="$bin/run"
mkdir -p "$run"
echo "== making the sample demo in $run"
"$bin/tools/gen/tyx-gen" data "$run"
rm -rf "$run/content"
cp -r content "$run/content"
cp "$run/data/tyx_theme_bpm_120.ogg" "$run/content/song.ogg"
cp "$run/data/hit.ogg" "$run/content/hit.ogg"
if ! "$bin/tools/compose/tyx-compose" "$run/content/demo.json" -o "$run/demo.tyx"; then
  echo "The sample description did not compose; playing the generated demo instead."
  "$bin/tools/gen/tyx-gen" demo "$run/demo.tyx"
fi

has_display() {
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  xdpyinfo >/dev/null 2>&1
}

if has_display; then
  # shellcheck source=scripts/mesa-overrides.sh
  source scripts/mesa-overrides.sh "$bin/src/app/tyxplay"
  echo "== playing (Escape ends it)"
  cd "$run"
  exec "$bin/src/app/tyxplay" "$@" demo.tyx
fi

echo "== no display: rendering the demo to a video instead"
bash scripts/with-display.sh "$bin/tools/render/tyx-render" "$run/demo.tyx" --data "$run" -o "$run/demo.mp4"
echo
echo "The sample demo was rendered to: $run/demo.mp4"
