#!/usr/bin/env python3
"""Writes woods.osm: a made-up valley of large, overlapping woods, meadows and lakes with long
ragged outlines, crossed by a few long named roads, and a peak with a height. Its areas reach
kilometres across, so that targets lie far from the vertices of the areas around them.

The output depends only on the arguments (a fixed random seed).

usage: make-woods-osm.py OUTPUT
"""
import math
import random
import sys

out_path = sys.argv[1]
rnd = random.Random(22)
lat0, lon0 = 47.10, 9.50
next_id = [1]
nodes = []
ways = []


def node(lat, lon, tags=None):
    i = next_id[0]
    next_id[0] += 1
    nodes.append((i, lat, lon, tags or {}))
    return i


def way(refs, tags):
    ways.append((refs, tags))


kinds = [{'natural': 'wood'}, {'landuse': 'meadow'}, {'natural': 'water'}, {'landuse': 'forest'},
         {'leisure': 'park'}]
for k in range(36):
    clat = lat0 + rnd.uniform(0, 0.12)
    clon = lon0 + rnd.uniform(0, 0.18)
    radius = rnd.uniform(0.004, 0.03)
    count = rnd.randint(6, 40)
    refs = []
    for v in range(count):
        a = 2 * math.pi * v / count
        r = radius * rnd.uniform(0.5, 1.0)
        refs.append(node(clat + r * math.sin(a), clon + r * math.cos(a) / 0.68))
    refs.append(refs[0])
    tags = dict(kinds[k % len(kinds)])
    tags['name'] = f'Area {k}'
    way(refs, tags)

for k in range(14):
    lat = lat0 + rnd.uniform(0, 0.12)
    lon = lon0 + rnd.uniform(0, 0.18)
    heading = rnd.uniform(0, 2 * math.pi)
    refs = [node(lat, lon)]
    for s in range(rnd.randint(2, 12)):
        # Long straight stretches and short kinks, as roads in a valley have them.
        step = rnd.choice([0.0002, 0.001, 0.01, 0.03])
        heading += rnd.uniform(-0.6, 0.6)
        lat += step * math.sin(heading)
        lon += step * math.cos(heading) / 0.68
        refs.append(node(lat, lon))
    way(refs, {'highway': rnd.choice(['primary', 'residential', 'track', 'secondary']), 'name': f'Road {k}'})

node(lat0 + 0.06, lon0 + 0.09, {'natural': 'peak', 'name': 'Pic Negre', 'ele': '2868'})

with open(out_path, 'w', encoding='utf-8') as out:
    out.write("<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6' generator='tolmo-tests'>\n")
    out.write(f"  <bounds minlat='{lat0 - 0.05:.4f}' minlon='{lon0 - 0.06:.4f}' "
              f"maxlat='{lat0 + 0.17:.4f}' maxlon='{lon0 + 0.25:.4f}'/>\n")
    for i, lat, lon, tags in nodes:
        if tags:
            out.write(f"  <node id='{i}' version='1' lat='{lat:.7f}' lon='{lon:.7f}'>\n")
            for k, v in tags.items():
                out.write(f"    <tag k='{k}' v='{v}'/>\n")
            out.write("  </node>\n")
        else:
            out.write(f"  <node id='{i}' version='1' lat='{lat:.7f}' lon='{lon:.7f}'/>\n")
    for w, (refs, tags) in enumerate(ways):
        out.write(f"  <way id='{w + 1}' version='1'>\n")
        for r in refs:
            out.write(f"    <nd ref='{r}'/>\n")
        for k, v in tags.items():
            out.write(f"    <tag k='{k}' v='{v}'/>\n")
        out.write("  </way>\n")
    out.write("</osm>\n")
