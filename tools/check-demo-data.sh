#!/usr/bin/env bash
# Checks the bundled map data and icons:
#  - demo-town.osm is what make-demo-town.py writes (nobody edited the output),
#  - mkgmap compiles it into an IMG file that is a Garmin container holding
#    the TRE, RGN and LBL subfiles and the main street's and lake's labels,
#  - the synthetic city generator is deterministic and its output compiles,
#  - every icon the built-in colour schemes name is a 32 by 32 PNG.
# Prints "N passed, N failed" and exits non-zero on any failure.
#
#   tools/check-demo-data.sh [WORK-FOLDER]     (default: build/data-check)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$top/build/data-check}
rm -rf "$work"
mkdir -p "$work"
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# The demo OSM file must match its generator.
if python3 "$top/resources/demo/make-demo-town.py" "$work/demo-town.osm" >/dev/null &&
   cmp -s "$work/demo-town.osm" "$top/resources/demo/demo-town.osm"; then
  ok "demo-town.osm matches make-demo-town.py"
else
  bad "demo-town.osm differs from what make-demo-town.py writes"
fi

# The IMG container: "DSKIMG" at 0x10 and "GARMIN" at 0x41 of the header
# block, and the three subfiles every map needs named in the directory.
check_img() {
  python3 - "$1" "${@:2}" <<'EOF'
import sys
path, labels = sys.argv[1], sys.argv[2:]
d = open(path, "rb").read()
assert len(d) > 4096, "file too small"
assert d[0x10:0x16] == b"DSKIMG", "no DSKIMG signature"
assert d[0x41:0x47] == b"GARMIN", "no GARMIN signature"
for sub in (b"TRE", b"RGN", b"LBL"):
    assert sub in d[:0x10000], "no %s subfile" % sub.decode()
for l in labels:
    assert l.encode("cp1252") in d, "label %r missing" % l
EOF
}

if out=$("$top/resources/demo/build-demo-map.sh" "$work/demo" 2>&1) && [ -s "$work/demo/demo-town.img" ]; then
  ok "mkgmap built demo-town.img ($(stat -c %s "$work/demo/demo-town.img") bytes)"
  if msg=$(check_img "$work/demo/demo-town.img" Hauptstrasse Silbersee "Café Möwe" 2>&1); then
    ok "demo-town.img is an IMG file with the expected subfiles and labels"
  else
    bad "demo-town.img: $msg"
  fi
  if [ "$(ls -A "$work/demo")" = "demo-town.img" ]; then
    ok "build-demo-map.sh leaves only demo-town.img in its output folder"
  else
    bad "build-demo-map.sh left: $(ls -A "$work/demo" | tr '\n' ' ')"
  fi
else
  bad "build-demo-map.sh: $out"
fi

# The synthetic city: same seed gives the same file, and mkgmap compiles it.
gen="$top/tools/osm/make-synthetic-city.py"
if python3 "$gen" --blocks 6 --seed 7 -o "$work/city-a.osm" >/dev/null 2>&1 &&
   python3 "$gen" --blocks 6 --seed 7 -o "$work/city-b.osm" >/dev/null 2>&1 &&
   cmp -s "$work/city-a.osm" "$work/city-b.osm"; then
  ok "make-synthetic-city.py is deterministic"
else
  bad "make-synthetic-city.py gives different files for the same seed"
fi
if out=$("$top/tools/osm/build-synthetic-map.sh" "$work/city" --blocks 6 --seed 7 2>&1) &&
   check_img "$work/city/synthetic-city.img" >/dev/null 2>&1; then
  ok "mkgmap built synthetic-city.img ($(stat -c %s "$work/city/synthetic-city.img") bytes)"
else
  bad "build-synthetic-map.sh: $out"
fi

# Icons: every name the schemes use, 32 by 32 PNG with an alpha channel.
if msg=$(python3 - "$top/resources/icons" 2>&1 <<'EOF'
import os, struct, sys
folder = sys.argv[1]
# The icon resources that the built-in colour schemes and the status display name.
names = """aim airport amusement bank boats bridge car casino church cinema
city1 city2 city3 city4 city5 city6 civil competitor computer concert dining dot
empty exit facilities flag fuel hospital information lodging marina museum park
parking pharmacy photo picnic police post repair restroom school service shop
sports start swimming telephone toll tower transportation unknown water weight
satelliteno satellitenofix satelliteyes satellitewait satellitedisabled""".split()
assert len(names) == 59, "%d names, expected 59" % len(names)
for n in names:
    p = os.path.join(folder, n + ".png")
    d = open(p, "rb").read()
    assert d[:8] == b"\x89PNG\r\n\x1a\n", p + ": not a PNG"
    w, h, depth, colour = struct.unpack(">IIBB", d[16:26])
    assert (w, h) == (32, 32), "%s: %dx%d" % (p, w, h)
    assert colour in (4, 6) or b"tRNS" in d, p + ": no transparency"
extra = sorted(set(f[:-4] for f in os.listdir(folder) if f.endswith(".png")) - set(names))
assert not extra, "icons that nothing names: " + " ".join(extra)
EOF
); then
  ok "59 icons, each a 32x32 PNG with transparency"
else
  bad "icons: $msg"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
