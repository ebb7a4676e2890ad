#!/usr/bin/env python3
"""Writes grid.osm: a made-up town of short, jittered streets, large enough that the RGN subfile
that mkgmap makes from it needs more than one directory entry (continuation entries).

The output depends only on the arguments (a fixed random seed), so the compiled map in this folder
and the OSM file that the tests rebuild from this script always agree.

usage: make-grid-osm.py OUTPUT [SIZE]
"""
import random
import sys

out_path = sys.argv[1]
n = int(sys.argv[2]) if len(sys.argv) > 2 else 135
rnd = random.Random(7)
lat0, lon0, step = 46.5, 8.0, 0.0008
seg = 6  # streets are cut into runs of this many blocks


def nid(i, j):
    return 1 + i * n + j


with open(out_path, 'w', encoding='utf-8') as out:
    out.write("<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='tolmo-tests'>\n")
    out.write(f"  <bounds minlat='{lat0 - step:.4f}' minlon='{lon0 - step:.4f}' "
              f"maxlat='{lat0 + n * step:.4f}' maxlon='{lon0 + n * step:.4f}'/>\n")
    for i in range(n):
        for j in range(n):
            lat = lat0 + i * step + rnd.uniform(-1, 1) * step * 0.3
            lon = lon0 + j * step + rnd.uniform(-1, 1) * step * 0.3
            out.write(f"  <node id='{nid(i, j)}' version='1' lat='{lat:.7f}' lon='{lon:.7f}'/>\n")
    w = 1
    for i in range(n):
        for j0 in range(0, n - 1, seg):
            refs = ''.join(f"<nd ref='{nid(i, j)}'/>" for j in range(j0, min(n, j0 + seg + 1)))
            out.write(f"  <way id='{w}' version='1'>{refs}<tag k='highway' v='residential'/>"
                      f"<tag k='name' v='Row {i}-{j0} Street'/></way>\n")
            w += 1
    for j in range(n):
        for i0 in range(0, n - 1, seg):
            refs = ''.join(f"<nd ref='{nid(i, j)}'/>" for i in range(i0, min(n, i0 + seg + 1)))
            out.write(f"  <way id='{w}' version='1'>{refs}<tag k='highway' v='residential'/>"
                      f"<tag k='name' v='Column {j}-{i0} Avenue'/></way>\n")
            w += 1
    out.write("</osm>\n")
