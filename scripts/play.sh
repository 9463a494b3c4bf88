#!/usr/bin/env bash
# Builds everything and runs what the project can show so far.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release

cat <<'MSG'

tyx is built. The player is not written yet; what runs so far is the core:
objects, the log, the class factory, object streams (plain and gzip) and
keyframe envelopes. This build reads these classes from demo files:

MSG
build/release/tools/tyx-inspect --classes | sed 's/^/  /'
echo
echo "Run the tests with: bash scripts/test.sh"
