#!/usr/bin/env bash
# How much of an example's CPU time goes into writing its results.
#
# Runs each example twice over in a scratch folder: as it is, and with its
# result files switched off (no Tecplot, VTK, H5Part or grid files, no time
# histories or profiles; the step listing, the log and the energy curve stay).
# Each variant runs REPEATS times, alternating; the least CPU time of each
# counts (the task clock of `perf stat` where perf runs, else user + system
# time from /usr/bin/time). Prints one row per example:
# CPU with output on, with output off, and the share of writing
# (on - off) / on.
#
#   bash bench/output-share.sh [example ...]
#   BUILD_DIR=build REPEATS=7 bash bench/output-share.sh block-impact
#
# Examples default to block-impact, two-bars, steel-impact and fem-bar-wall.
# Set KEEP=1 to keep the scratch folder (its path is printed).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
solver="$(cd "$build" 2>/dev/null && pwd)/bin/tolvapp"
repeats="${REPEATS:-7}"
if [ ! -x "$solver" ]; then
  echo "output-share: no solver at $solver (build the tolvapp_console target)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- block-impact two-bars steel-impact fem-bar-wall
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/output-share.XXXXXX")"
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$scratch"' EXIT
else
  echo "output-share: scratch folder $scratch"
fi

use_perf=0
if command -v perf >/dev/null && perf stat -x, -e task-clock -o /dev/null true >/dev/null 2>&1; then
  use_perf=1
fi

# CPU seconds of one run of the solver on case $1 in folder $2.
cpu_of_run() {
  local name="$1" dir="$2"
  if [ "$use_perf" = 1 ]; then
    (cd "$dir" && perf stat -x, -e task-clock -o time.txt "$solver" "$name" >run.txt 2>&1) || {
      echo "output-share: the run of $dir/$name failed:" >&2
      tail -5 "$dir/run.txt" >&2
      exit 1
    }
    awk -F, '/task-clock/ { printf "%.4f\n", $1 / 1000 }' "$dir/time.txt"
  else
    (cd "$dir" && /usr/bin/time -f "%U %S" -o time.txt "$solver" "$name" >run.txt 2>&1) || {
      echo "output-share: the run of $dir/$name failed:" >&2
      tail -5 "$dir/run.txt" >&2
      exit 1
    }
    awk 'END { printf "%.3f\n", $1 + $2 }' "$dir/time.txt"
  fi
}

min_of() { sort -g | head -1; }

printf '%-14s %10s %10s %9s\n' example "on (s)" "off (s)" writing
for example in "$@"; do
  src_dir="$here/examples/$example"
  input="$(ls "$src_dir"/*.xmp | head -1)"
  name="$(basename "$input" .xmp)"
  on="$scratch/$example/on"
  off="$scratch/$example/off"
  mkdir -p "$on" "$off"
  cp "$input" "$on/"
  # Output off: every result-file switch to 0, time histories and profile
  # requests removed.
  perl -0pe 's/\b(tecplot|vtk_data|h5part|OutGridData)="\d+"/$1="0"/g;
             s/<TimeHistory\b.*?<\/TimeHistory>\s*//gs;
             s/<(FEMProfileResults|ProfileResults|ProfileLineResults|CellResults)\b[^>]*\/>\s*//g' \
    "$input" >"$off/$name.xmp"
  on_times=()
  off_times=()
  for ((i = 0; i < repeats; ++i)); do
    on_times+=("$(cpu_of_run "$name" "$on")")
    off_times+=("$(cpu_of_run "$name" "$off")")
  done
  t_on="$(printf '%s\n' "${on_times[@]}" | min_of)"
  t_off="$(printf '%s\n' "${off_times[@]}" | min_of)"
  awk -v e="$example" -v a="$t_on" -v b="$t_off" \
    'BEGIN { printf "%-14s %10.3f %10.3f %8.0f%%\n", e, a, b, (a > 0 ? 100 * (a - b) / a : 0) }'
done
