#!/usr/bin/env bash
# Makes the golden demo files again: one small demo per streamed class
# (tools/gen/golden), with the inspector's summary of each beside it.
# Run after adding a class, or after changing a stream layout on purpose
# (stored demo files then no longer load: say so in the change).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target tyx-gen tyx-inspect >/dev/null
rm -f tests/golden/*.tyx tests/golden/*.json
"$build/tools/gen/tyx-gen" golden tests/golden
for file in tests/golden/*.tyx; do
  "$build/tools/inspect/tyx-inspect" --json "$file" >"${file%.tyx}.json"
done
echo "golden files: $(ls tests/golden/*.tyx | wc -l) in tests/golden"
