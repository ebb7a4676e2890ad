#!/usr/bin/env bash
# Generates a synthetic city and compiles it with mkgmap, for benchmarks.
#
#   tools/osm/build-synthetic-map.sh OUTPUT-FOLDER [generator options] [-- mkgmap options]
#
# Writes OUTPUT-FOLDER/synthetic-city.img; the OSM file is generated into a
# temporary folder and removed. Generator options are those of
# make-synthetic-city.py (--blocks, --block-size, --seed, --lat, --lon).
# Labels are left in mkgmap's default 6-bit encoding (upper case), the
# other of the two label encodings next to the demo map's code-page text.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTPUT-FOLDER [generator options] [-- mkgmap options]" >&2
  exit 2
fi
out=$1
shift
gen=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do gen+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)

command -v mkgmap >/dev/null || { echo "$0: mkgmap is not installed" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "$out/.mkgmap.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/make-synthetic-city.py" "${gen[@]}" -o "$work/synthetic-city.osm"
mkgmap --output-dir="$work" --family-id=6325 --mapname=63250001 \
  --description="Synthburg" "$@" "$work/synthetic-city.osm" >"$work/mkgmap.log" 2>&1 || {
  cat "$work/mkgmap.log" >&2
  echo "$0: mkgmap failed" >&2
  exit 1
}
if grep -q '^SEVERE' "$work/mkgmap.log" || ! grep -q 'Number of MapFailedExceptions: 0' "$work/mkgmap.log" || [ ! -s "$work/63250001.img" ]; then
  cat "$work/mkgmap.log" >&2
  echo "$0: mkgmap wrote no map" >&2
  exit 1
fi
mv "$work/63250001.img" "$out/synthetic-city.img"
echo "$out/synthetic-city.img"
