#!/usr/bin/env bash
# Compiles the demo town into a Garmin IMG map with mkgmap.
#
#   resources/demo/build-demo-map.sh OUTPUT-FOLDER [extra mkgmap options...]
#
# Writes OUTPUT-FOLDER/demo-town.img (and nothing else there). Labels are
# written as code-page 1252 text in mixed case, so names such as "Café Möwe"
# keep their accents. Extra options go to mkgmap as they stand, for example
# --route to add the routing subfiles (road names then come through NET).
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTPUT-FOLDER [extra mkgmap options...]" >&2
  exit 2
fi
out=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
osm="$here/demo-town.osm"

command -v mkgmap >/dev/null || { echo "$0: mkgmap is not installed" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "$out/.mkgmap.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkgmap --output-dir="$work" --family-id=6324 --mapname=63240001 \
  --description="Lindmoor demo" --code-page=1252 --lower-case "$@" "$osm" >"$work/mkgmap.log" 2>&1 || {
  cat "$work/mkgmap.log" >&2
  echo "$0: mkgmap failed" >&2
  exit 1
}
if grep -q '^SEVERE' "$work/mkgmap.log" || ! grep -q 'Number of MapFailedExceptions: 0' "$work/mkgmap.log" || [ ! -s "$work/63240001.img" ]; then
  cat "$work/mkgmap.log" >&2
  echo "$0: mkgmap wrote no map" >&2
  exit 1
fi
mv "$work/63240001.img" "$out/demo-town.img"
echo "$out/demo-town.img"
