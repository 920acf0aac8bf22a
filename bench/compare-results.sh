#!/usr/bin/env bash
# Whether two builds of the solver write the same results: runs each build's
# tolvapp on copies of the examples and compares every file they leave.
# Text files (Tecplot, curve, step listing) must be equal byte for byte,
# .vtu files equal in content as VTK's reader gives it (points, cells and
# every array, bit for bit, whatever their compression), .h5part files equal
# as h5diff sees them. The run logs (".out", which hold timings) are left out.
#
#   bash bench/compare-results.sh OLD_BUILD NEW_BUILD [example ...]
#
# OLD_BUILD and NEW_BUILD are build folders holding bin/tolvapp (the first
# may be a build of an earlier commit); the .vtu comparison uses
# NEW_BUILD/bin/vtu_equal. Examples default to block-impact, two-bars,
# steel-impact and fem-bar-wall. Exit status 0 when every file is equal.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: bash bench/compare-results.sh OLD_BUILD NEW_BUILD [example ...]" >&2
  exit 2
fi
old="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
shift 2
for b in "$old" "$new"; do
  if [ ! -x "$b/bin/tolvapp" ]; then
    echo "compare-results: no solver at $b/bin/tolvapp" >&2
    exit 2
  fi
done
vtu_equal="$new/bin/vtu_equal"
if [ ! -x "$vtu_equal" ]; then
  echo "compare-results: no $vtu_equal (build the vtu_equal target)" >&2
  exit 2
fi
if ! command -v h5diff >/dev/null; then
  echo "compare-results: h5diff is missing (Debian package hdf5-tools)" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  set -- block-impact two-bars steel-impact fem-bar-wall
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/compare-results.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

status=0
for example in "$@"; do
  input="$(ls "$here/examples/$example"/*.xmp | head -1)"
  name="$(basename "$input" .xmp)"
  for side in old new; do
    dir="$scratch/$example/$side"
    mkdir -p "$dir"
    cp "$input" "$dir/"
    build="$old"
    [ "$side" = new ] && build="$new"
    if ! (cd "$dir" && "$build/bin/tolvapp" "$name" >console.txt 2>&1); then
      echo "compare-results: the $side run of $example failed:" >&2
      tail -5 "$dir/console.txt" >&2
      exit 2
    fi
  done
  a="$scratch/$example/old"
  b="$scratch/$example/new"
  list() { (cd "$1" && find . -type f ! -name '*.out' ! -name console.txt ! -name '*.xmp' | sort); }
  if [ "$(list "$a")" != "$(list "$b")" ]; then
    echo "$example: the runs left different files:"
    diff <(list "$a") <(list "$b") || true
    status=1
    continue
  fi
  text=0 vtu=0 h5=0 bad=0
  while IFS= read -r f; do
    case "$f" in
      *.vtu)
        vtu=$((vtu + 1))
        "$vtu_equal" "$a/$f" "$b/$f" || bad=$((bad + 1))
        ;;
      *.h5part)
        h5=$((h5 + 1))
        h5diff -q "$a/$f" "$b/$f" || { echo "$example: $f differs"; bad=$((bad + 1)); }
        ;;
      *)
        text=$((text + 1))
        cmp -s "$a/$f" "$b/$f" || { echo "$example: $f differs"; bad=$((bad + 1)); }
        ;;
    esac
  done < <(list "$a")
  if [ "$bad" -eq 0 ]; then
    echo "$example: equal ($text text files byte for byte, $vtu .vtu files, $h5 .h5part files)"
  else
    echo "$example: $bad files differ"
    status=1
  fi
done
exit $status
