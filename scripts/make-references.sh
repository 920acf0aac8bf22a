#!/usr/bin/env bash
# Remakes the reference step listings of the test database, by hand, after an
# intended change of the listing: runs build/bin/tolvapp on a copy of each case
# and copies its ".sta" back beside the case's input. Make references on
# Debian 12 only: the listing's exponent digits are the platform's.
#
#   bash scripts/make-references.sh [CASE_NAME...]
#
# With names, only those cases are remade.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
solver="$build/bin/tolvapp"
db="$here/data/TestDatabase"
if [ ! -x "$solver" ]; then
  echo "*** Error *** $solver is missing: build first" >&2
  exit 1
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/make-references-XXXXXX")"
trap 'rm -rf "$work"' EXIT
status=0
while IFS= read -r -d '' input; do
  dir="$(dirname "$input")"
  name="$(basename "$input" .xmp)"
  if [ "$#" -gt 0 ]; then
    wanted=0
    for n in "$@"; do [ "$n" = "$name" ] && wanted=1; done
    [ "$wanted" = 1 ] || continue
  fi
  rel="${dir#"$db"/}"
  mkdir -p "$work/$rel"
  cp "$input" "$work/$rel/"
  if "$solver" "$work/$rel/$name" > "$work/$rel/$name.log"; then
    cp "$work/$rel/$name.sta" "$dir/$name.sta"
    echo "$rel/$name.sta"
  else
    echo "*** Error *** $rel/$name failed; see its log:" >&2
    tail -n 20 "$work/$rel/$name.log" >&2
    status=1
  fi
done < <(find "$db" -name '*.xmp' -type f -print0 | sort -z)
exit $status
