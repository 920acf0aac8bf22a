#!/usr/bin/env bash
# Installs what is missing, builds the workbench and starts it, optionally on
# a job file (e.g. examples/block-impact/block_impact.xmp). Without a display
# it runs on a virtual X server (xvfb-run), which is only useful for a check.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup-debian.sh"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)" --target workbench
job=()
if [ $# -gt 0 ]; then job=("$(realpath "$1")"); fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/bin/workbench" "${job[@]}"
else
  echo "run-workbench: no DISPLAY; starting on a virtual X server" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/workbench" "${job[@]}"
fi
