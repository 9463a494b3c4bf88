#!/usr/bin/env bash
# Installs every Debian package that building, running and testing tyx needs.
# Idempotent: when everything is present it prints nothing and touches nothing.
# Must run as root (or through sudo) on Debian 12.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config git ca-certificates
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3
  # core libraries
  zlib1g-dev libpng-dev libjpeg-dev
  # window, OpenGL, audio
  libsdl2-dev libglew-dev libgl-dev libgl1-mesa-dri libsndfile1-dev
  # launcher dialog
  libgtk-3-dev
  # headless display for GL tests and offline rendering
  xvfb xauth
  # video output of the offline renderer
  ffmpeg
  # authoring tool
  nlohmann-json3-dev libpugixml-dev
  # test and benchmark references: cairo rasterizer, GLU tessellator, FreeType glyphs, rsvg
  libcairo2-dev libglu1-mesa-dev libfreetype-dev fonts-dejavu-core librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
