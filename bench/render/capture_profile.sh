#!/usr/bin/env bash
# Where the processor time of a video capture goes: tyx-render writes a
# 1280x720 30 fps video of a range of the sample demo under `perf record`
# (its ffmpeg children included), and the samples are summed by part: the
# capture's own threads, the GL driver's threads (compiled shaders and the
# rest of the driver), and ffmpeg (x264, swscale's conversion to YUV, the
# kernel's side of the pipe and of its page faults, the rest).
#
#   bash scripts/with-display.sh bash bench/render/capture_profile.sh \
#       [TYX_RENDER] [DATA_ROOT] [SECONDS] [START] [ENCODER_SPEED]
#
# Defaults as in capture_speed.sh (build/release, 5 s from 10 s) and x264's
# veryfast preset. Prints each part's share and its processor seconds per
# second of demo (samples at a fixed rate per thread, so the sums are
# processor time whatever else runs on the machine). Needs perf.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
render="${1:-$here/build/release/tools/render/tyx-render}"
data="${2:-$here/build/release}"
seconds="${3:-5}"
start="${4:-10}"
speed="${5:-veryfast}"
demo="$here/tests/golden/sample.tyx"
end=$(awk -v s="$start" -v n="$seconds" 'BEGIN { print s + n }')
rate=499
command -v perf >/dev/null || { echo "perf is not installed (apt-get install linux-perf)" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

perf record -q -F "$rate" -e cpu-clock -o "$out/perf.data" -- "$render" "$demo" --data "$data" --size 1280x720 \
  --fps 30 --start "$start" --end "$end" --encoder-speed "$speed" -o "$out/v.mp4" 2>/dev/null
perf report -i "$out/perf.data" --sort comm,dso --stdio -F sample,comm,dso 2>/dev/null | grep -v '^#' |
  awk -v rate="$rate" -v seconds="$seconds" -v name="$(basename "$render")" '
    NF >= 3 {
      n = $1; comm = $2; dso = $3
      if (comm ~ /^llvmpipe/) part = (dso ~ /JIT/) ? "driver: compiled shaders" : (dso ~ /kernel/) ? "driver: kernel" : "driver: rasteriser, clears, stores"
      else if (comm == "ffmpeg") part = (dso ~ /x264/) ? "ffmpeg: x264" : (dso ~ /swscale/) ? "ffmpeg: swscale (RGB to YUV)" : (dso ~ /kernel/) ? "ffmpeg: kernel (pipe, page faults)" : "ffmpeg: the rest"
      else if (index(name, comm) == 1 || index(comm, substr(name, 1, 15)) == 1) part = (dso ~ /kernel/) ? "capture threads: kernel (pipe)" : "capture threads: player, read-back, sound"
      else part = "other (" comm ")"
      sum[part] += n; total += n
    }
    END {
      printf "%-44s %6s %10s\n", "part", "share", "cpu-s/s"
      for (p in sum) printf "%-44s %5.1f%% %10.3f\n", p, 100 * sum[p] / total, sum[p] / rate / seconds | "sort"
      close("sort")
      printf "%-44s %6s %10.3f\n", "all", "", total / rate / seconds
    }'
