#!/usr/bin/env bash
# Makes the golden demo files again: one small demo per streamed class
# (tools/gen/golden), with the inspector's summary of each beside it.
# Run after adding a class, or after changing a stream layout on purpose
# (stored demo files then no longer load: say so in the change).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target tyx-gen tyx-inspect tyx-compose >/dev/null
rm -f tests/golden/*.tyx tests/golden/*.json
"$build/tools/gen/tyx-gen" golden tests/golden
# The sample demo, composed from content/ with the generated song and hit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/gen/tyx-gen" data "$work" >/dev/null
cp -r content "$work/content"
cp "$work/data/tyx_theme_bpm_120.ogg" "$work/content/song.ogg"
cp "$work/data/hit.ogg" "$work/content/hit.ogg"
"$build/tools/compose/tyx-compose" "$work/content/demo.json" -o tests/golden/sample.tyx
for file in tests/golden/*.tyx; do
  "$build/tools/inspect/tyx-inspect" --json "$file" >"${file%.tyx}.json"
done
echo "golden files: $(ls tests/golden/*.tyx | wc -l) in tests/golden"
