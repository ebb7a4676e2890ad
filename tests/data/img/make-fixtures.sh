#!/usr/bin/env bash
# Rebuilds the IMG fixtures of this folder from the OSM files beside it with mkgmap (Debian
# package mkgmap). The compiled files are committed so that the tests need no Java; run this
# after changing an OSM file or the grid generator, and commit the results.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # build OUTPUT MAPNAME OPTIONS... -- INPUTS...
    local out=$1 name=$2
    shift 2
    local opts=()
    while [ "$1" != "--" ]; do opts+=("$1"); shift; done
    shift
    rm -rf "$work/out" && mkdir "$work/out"
    mkgmap --output-dir="$work/out" --mapname="$name" --description="Tolmo test $out" "${opts[@]}" "$@" >"$work/log" 2>&1 ||
        { cat "$work/log"; exit 1; }
    if [ -f "$work/out/gmapsupp.img" ]; then
        cp "$work/out/gmapsupp.img" "$here/$out"
    else
        cp "$work/out/$name.img" "$here/$out"
    fi
}

build town.img 63240001 -- "$here/town.osm"
# Routable: roads are named through NET. (--lower-case changes nothing for 6-bit text, which
# mkgmap always writes in capitals; the code-page map below has the lower-case letters.)
build town-route.img 63240002 --route --lower-case -- "$here/town.osm"
build town-cp1252.img 63240003 --code-page=1252 --lower-case -- "$here/town.osm"
build town-latin1.img 63240004 --latin1 -- "$here/town.osm"
# UTF-8 labels (LBL encoding 10): Cyrillic, Greek and accented names.
build town-unicode.img 63240005 --unicode --lower-case -- "$here/unicode.osm"
build gmapsupp.img 63240010 --gmapsupp --route -- "$here/town.osm" "$here/ostfeld.osm"

# Large areas with long ragged outlines, long roads and a peak with its height.
python3 "$here/make-woods-osm.py" "$here/woods.osm"
build woods.img 63240030 -- "$here/woods.osm"

python3 "$here/make-grid-osm.py" "$work/grid.osm"
build grid.img 63240020 -- "$work/grid.osm"
if ! python3 "$here/dump-directory.py" "$here/grid.img" | grep -q ' part 1 '; then
    echo "grid.img has no continuation entry: make the grid larger" >&2
    exit 1
fi
python3 "$here/dump-directory.py" "$here/grid.img"
