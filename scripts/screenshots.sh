#!/usr/bin/env bash
# Draws every window, dialog and preview of the workbench into
# build/screenshots/ (or $BUILD_DIR/screenshots/) as PNG files, on a virtual
# X server. Extra arguments pick pictures by name. JOBS limits the build's
# parallel jobs (default: one per core).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup-debian.sh"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target screenshots
out="$build/screenshots"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/screenshots" "$out" "$@"
