#!/usr/bin/env bash
# Installs what is missing, builds the console solver and runs one example
# case (by default examples/block-impact/block_impact), then lists the files
# the run left beside the input.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
case_path="${1:-examples/block-impact/block_impact}"
bash "$here/scripts/setup-debian.sh"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target tolvapp_console
cd "$here"
"$build/bin/tolvapp" "$case_path"
echo
echo "Files left by the run:"
ls -l "$(dirname "$case_path")"
if [ -d "${case_path%.xmp}_vtu" ]; then ls -l "${case_path%.xmp}_vtu"; fi
