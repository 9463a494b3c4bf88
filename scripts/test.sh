#!/usr/bin/env bash
# Builds tyx and runs every test:
#   1. the normal build (RelWithDebInfo) with all tests: unit, gl and e2e;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build, running the
#      unit tests and the end-to-end tests of the tools that need no display
#      (label e2e-headless); any sanitizer report fails the run, the tools'
#      own included. scripts/lsan.supp holds the third-party leaks.
# GL tests need a display: without one they run under Xvfb with Mesa's
# software renderer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== normal build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release

echo "== all tests"
bash scripts/with-display.sh ctest --test-dir build/release --output-on-failure -j2

echo "== sanitizer build"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTYX_SANITIZE=ON -DTYX_BUILD_BENCH=OFF >/dev/null
cmake --build build/sanitize

echo "== unit and headless end-to-end tests under AddressSanitizer and UndefinedBehaviorSanitizer"
LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0" \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize -L "^(unit|e2e-headless)$" --output-on-failure -j2
