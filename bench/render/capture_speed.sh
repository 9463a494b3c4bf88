#!/usr/bin/env bash
# Wall time of tyx-render on the sample demo: the real-time factor (seconds of
# rendering per second of demo; 1.0 is real time, less is faster) of a video
# at 1280x720 30 fps and 1920x1080 60 fps, and PNG frames against a video of
# the same range at 1280x720 30 fps.
#
#   bash scripts/with-display.sh bash bench/render/capture_speed.sh \
#       [TYX_RENDER] [DATA_ROOT] [SECONDS] [START]
#
# TYX_RENDER defaults to build/release/tools/render/tyx-render, DATA_ROOT (the
# folder holding data/) to build/release, SECONDS (the range) to 5 and START
# (where the range begins, in seconds of the demo) to 10; 40 measures the
# range where the sample demo's blur runs. Each case runs twice and keeps the faster run: the machine
# is shared, and the faster run is the one least disturbed.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
render="${1:-$here/build/release/tools/render/tyx-render}"
data="${2:-$here/build/release}"
seconds="${3:-5}"
demo="$here/tests/golden/sample.tyx"
start="${4:-10}"
end=$(awk -v s="$start" -v n="$seconds" 'BEGIN { print s + n }')
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# "WALL CPU" seconds (CPU: user + system of tyx-render and ffmpeg) of the
# faster of two runs of tyx-render with the given options.
timed() {
  local best="" cpu=""
  for _ in 1 2; do
    rm -rf "$out"/*
    local TIMEFORMAT='%R %U %S' line
    line=$( { time "$render" "$demo" --data "$data" --start "$start" --end "$end" "$@" 2>/dev/null; } 2>&1 )
    local wall=${line%% *}
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best="$wall"
      cpu=$(echo "$line" | awk '{ printf "%.2f", $2 + $3 }')
    fi
  done
  echo "$best $cpu"
}

mp4_720=$(timed --size 1280x720 --fps 30 -o "$out/v.mp4")
png_720=$(timed --size 1280x720 --fps 30 -o "$out/f_%05d.png")
mp4_1080=$(timed --size 1920x1080 --fps 60 -o "$out/v.mp4")

factor() { awk -v t="${1%% *}" -v n="$seconds" 'BEGIN { printf "%.2f", t / n }'; }
show() { echo "wall ${1%% *} s, cpu ${1##* } s"; }
echo "range: ${seconds} s of $(basename "$demo") from ${start} s"
echo "mp4 1280x720 30 fps:  $(show "$mp4_720"), real-time factor $(factor "$mp4_720")"
echo "mp4 1920x1080 60 fps: $(show "$mp4_1080"), real-time factor $(factor "$mp4_1080")"
echo "png 1280x720 30 fps:  $(show "$png_720"), $(awk -v p="${png_720%% *}" -v m="${mp4_720%% *}" 'BEGIN { printf "%.2f", p / m }') x the mp4 time"
