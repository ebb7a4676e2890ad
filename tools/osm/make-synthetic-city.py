#!/usr/bin/env python3
"""Writes a dense synthetic city as OpenStreetMap XML, for benchmarks.

The city is a square grid of BLOCKS x BLOCKS blocks. Streets of mixed classes
run between them (every 10th line primary, every 5th secondary, every other
tertiary, the rest residential), split into ways of a few blocks each and
joined at every crossing. Blocks hold houses along their sides, offices and
shops, industrial sheds, parks with paths, ponds, woods, schools, parking lots
and cemeteries; a river with its banks crosses the city from north to south and
a railway from west to east. Named points of interest of many kinds fill the
blocks. The output depends only on the options: the same seed gives the same
file byte for byte.

    make-synthetic-city.py [--blocks 60] [--block-size 110] [--seed 1] -o city.osm

With the defaults: 3,600 blocks, 6.6 km across, about 38,000 ways and 155,000
nodes (14 MB of XML). --blocks 150 gives about 240,000 ways (89 MB).
"""

import argparse
import math
import random
import sys

SYLLABLES = ["al", "ber", "cor", "dan", "el", "fen", "gar", "hol", "is", "jor", "kan", "lin",
             "mar", "nor", "ost", "pel", "quin", "ros", "sel", "tor", "ul", "ven", "wil", "yar",
             "zen", "bra", "cla", "dre", "fro", "gli", "kro", "mel", "sta", "tri"]
STREET_KINDS = ["Street", "Road", "Lane", "Way", "Avenue", "Row", "Drive"]
DISTRICTS = ["Northgate", "Eastfield", "Southmoor", "Westbrook", "Oldtown", "Riverside",
             "Hillcrest", "Newport", "Marketon", "Greenvale", "Stonebridge", "Ashford"]

# Points of interest: tags and how their names are made ({n} is a made-up word).
POI_KINDS = [
    ({"amenity": "restaurant"}, "{n} Restaurant"),
    ({"amenity": "restaurant", "cuisine": "pizza"}, "Pizzeria {n}"),
    ({"amenity": "cafe"}, "Cafe {n}"),
    ({"amenity": "fast_food"}, "{n} Burgers"),
    ({"amenity": "pub"}, "The {n} Arms"),
    ({"amenity": "bar"}, "{n} Bar"),
    ({"amenity": "fuel"}, "{n} Fuel"),
    ({"amenity": "school"}, "{n} School"),
    ({"amenity": "kindergarten"}, "{n} Kindergarten"),
    ({"amenity": "place_of_worship", "religion": "christian"}, "St. {n}"),
    ({"amenity": "pharmacy"}, "{n} Pharmacy"),
    ({"highway": "bus_stop"}, "{n} Stop"),
    ({"tourism": "hotel"}, "Hotel {n}"),
    ({"tourism": "guest_house"}, "{n} Guest House"),
    ({"amenity": "post_office"}, "{n} Post Office"),
    ({"amenity": "bank"}, "{n} Bank"),
    ({"amenity": "atm"}, "{n} ATM"),
    ({"amenity": "doctors"}, "Dr. {n}"),
    ({"amenity": "hospital"}, "{n} Hospital"),
    ({"amenity": "police"}, "{n} Police"),
    ({"amenity": "fire_station"}, "{n} Fire Station"),
    ({"amenity": "library"}, "{n} Library"),
    ({"amenity": "cinema"}, "{n} Cinema"),
    ({"amenity": "theatre"}, "{n} Theatre"),
    ({"tourism": "museum"}, "{n} Museum"),
    ({"tourism": "information"}, "{n} Information"),
    ({"amenity": "parking"}, "{n} Car Park"),
    ({"amenity": "toilets"}, None),
    ({"amenity": "telephone"}, None),
    ({"shop": "supermarket"}, "{n} Market"),
    ({"shop": "bakery"}, "{n} Bakery"),
    ({"shop": "butcher"}, "{n} Butcher"),
    ({"shop": "clothes"}, "{n} Fashion"),
    ({"shop": "hardware"}, "{n} Hardware"),
    ({"shop": "car_repair"}, "{n} Motors"),
    ({"shop": "hairdresser"}, "{n} Hair"),
    ({"shop": "bicycle"}, "{n} Cycles"),
    ({"shop": "computer"}, "{n} Computers"),
    ({"leisure": "sports_centre", "sport": "multi"}, "{n} Sports Centre"),
    ({"leisure": "swimming_pool"}, "{n} Pool"),
    ({"amenity": "car_wash"}, "{n} Car Wash"),
]


class City:
    def __init__(self, lat0, lon0):
        self.lat0, self.lon0 = lat0, lon0
        self.m_lat = 111_200.0
        self.m_lon = 111_320.0 * math.cos(math.radians(lat0))
        self.nodes = []        # (id, x, y, tags or None)
        self.shared = {}       # (round x, round y) -> node id
        self.ways = []         # (id, [node ids], tags)
        self.next_id = 1

    def _id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def node(self, x, y, shared=True, tags=None):
        if shared:
            key = (round(x, 1), round(y, 1))
            nid = self.shared.get(key)
            if nid is not None:
                return nid
        nid = self._id()
        self.nodes.append((nid, x, y, tags))
        if shared:
            self.shared[key] = nid
        return nid

    def way(self, pts, tags, shared=True, closed=False):
        ids = [self.node(x, y, shared) for x, y in pts]
        if closed:
            ids.append(ids[0])
        self.ways.append((self._id(), ids, tags))

    def area(self, pts, tags):
        self.way(pts, tags, shared=False, closed=True)

    def poi(self, x, y, tags):
        self.node(x, y, shared=False, tags=tags)

    def geo(self, x, y):
        return self.lat0 + y / self.m_lat, self.lon0 + x / self.m_lon

    def write(self, f):
        esc = lambda s: (s.replace("&", "&amp;").replace("<", "&lt;")
                         .replace('"', "&quot;"))
        w = f.write
        w("<?xml version='1.0' encoding='UTF-8'?>\n")
        w("<osm version='0.6' generator='make-synthetic-city.py'>\n")
        xs = [n[1] for n in self.nodes]
        ys = [n[2] for n in self.nodes]
        a, b = self.geo(min(xs), min(ys))
        c, d = self.geo(max(xs), max(ys))
        w(f"<bounds minlat='{a:.7f}' minlon='{b:.7f}' maxlat='{c:.7f}' maxlon='{d:.7f}'/>\n")
        for nid, x, y, tags in self.nodes:
            lat, lon = self.geo(x, y)
            if not tags:
                w(f"<node id='{nid}' lat='{lat:.7f}' lon='{lon:.7f}'/>\n")
            else:
                w(f"<node id='{nid}' lat='{lat:.7f}' lon='{lon:.7f}'>")
                for k in sorted(tags):
                    w(f"<tag k='{k}' v=\"{esc(tags[k])}\"/>")
                w("</node>\n")
        for wid, ids, tags in self.ways:
            w(f"<way id='{wid}'>")
            for i in ids:
                w(f"<nd ref='{i}'/>")
            for k in sorted(tags):
                w(f"<tag k='{k}' v=\"{esc(tags[k])}\"/>")
            w("</way>\n")
        w("</osm>\n")


def make_word(rnd):
    return "".join(rnd.choice(SYLLABLES) for _ in range(rnd.choice([2, 2, 3]))).capitalize()


def street_class(i):
    if i % 10 == 0:
        return "primary"
    if i % 5 == 0:
        return "secondary"
    if i % 2 == 0:
        return "tertiary"
    return "residential"


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def blob(cx, cy, rx, ry, n, rnd):
    p1, p2 = rnd.uniform(0, 6.28), rnd.uniform(0, 6.28)
    out = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 1.0 + 0.12 * math.sin(3 * a + p1) + 0.08 * math.sin(5 * a + p2)
        out.append((cx + rx * r * math.cos(a), cy + ry * r * math.sin(a)))
    return out


def houses(city, rnd, corners, density):
    """Houses set back along the four sides of a block (corners counter-clockwise)."""
    setback, corner = 9.0, 14.0
    for i in range(4):
        (sx, sy), (ex, ey) = corners[i], corners[(i + 1) % 4]
        length = math.hypot(ex - sx, ey - sy)
        dx, dy = (ex - sx) / length, (ey - sy) / length
        nx, ny = -dy, dx
        pos = corner
        while True:
            w = rnd.choice([9.0, 11.0, 12.0, 14.0])
            if pos + w > length - corner:
                break
            if rnd.random() < density:
                d = rnd.choice([10.0, 11.0, 13.0])
                a = (sx + dx * pos + nx * setback, sy + dy * pos + ny * setback)
                b = (a[0] + dx * w, a[1] + dy * w)
                city.area([a, b, (b[0] + nx * d, b[1] + ny * d), (a[0] + nx * d, a[1] + ny * d)],
                          {"building": rnd.choice(["yes", "yes", "yes", "house", "apartments"])})
            pos += w + rnd.choice([4.0, 6.0, 8.0])


def build(blocks, size, seed, lat0, lon0):
    rnd = random.Random(seed)
    city = City(lat0, lon0)
    n = blocks
    half = n * size / 2.0

    # Grid crossings, moved off the straight lines a little (primaries stay straight).
    jit = {}
    for i in range(n + 1):
        for j in range(n + 1):
            jx = 0.0 if i % 10 == 0 else rnd.uniform(-0.08, 0.08) * size
            jy = 0.0 if j % 10 == 0 else rnd.uniform(-0.08, 0.08) * size
            jit[i, j] = (i * size - half + jx, j * size - half + jy)

    def river_x(y):
        return 0.13 * n * size + 0.06 * n * size * math.sin(y / (0.23 * n * size + 1)) \
            + 0.02 * n * size * math.sin(y / (0.07 * n * size + 1))

    river_w = 25.0
    rail_row = n // 3

    # Streets, split into ways of 3 to 6 blocks.
    names_ns = [make_word(rnd) + " " + rnd.choice(STREET_KINDS) for _ in range(n + 1)]
    names_ew = [make_word(rnd) + " " + rnd.choice(STREET_KINDS) for _ in range(n + 1)]
    for i in range(n + 1):
        for vertical in (True, False):
            kind = street_class(i)
            name = (names_ns if vertical else names_ew)[i]
            j = 0
            while j < n:
                k = min(n, j + rnd.randint(3, 6))
                pts = [jit[i, m] if vertical else jit[m, i] for m in range(j, k + 1)]
                tags = {"highway": kind, "name": name}
                if kind == "residential" and rnd.random() < 0.08:
                    tags["oneway"] = "yes"
                if kind in ("primary", "secondary"):
                    tags["maxspeed"] = "50"
                city.way(pts, tags)
                j = k

    # River and its banks, north to south.
    ys = [half + 60 - 40 * i for i in range(int((2 * half + 120) / 40) + 1)]
    city.way([(river_x(y), y) for y in ys], {"waterway": "river", "name": make_word(rnd)},
             shared=False)
    bank = [(river_x(y) - river_w, y) for y in ys] + [(river_x(y) + river_w, y) for y in reversed(ys)]
    city.area(bank, {"waterway": "riverbank"})

    # Railway through the middle of one row of blocks.
    ry = (rail_row + 0.5) * size - half
    rail = [(-half - 60 + 100 * k, ry) for k in range(int((2 * half + 120) / 100) + 1)]
    city.way(rail, {"railway": "rail", "name": make_word(rnd) + " Line"}, shared=False)

    # Blocks.
    kinds = (["houses"] * 62 + ["shops"] * 8 + ["industry"] * 5 + ["park"] * 6 + ["pond"] * 2 +
             ["wood"] * 4 + ["school"] * 3 + ["parking"] * 3 + ["cemetery"] * 2 + ["grass"] * 5)
    for i in range(n):
        for j in range(n):
            c = [jit[i, j], jit[i + 1, j], jit[i + 1, j + 1], jit[i, j + 1]]
            cx = sum(p[0] for p in c) / 4
            cy = sum(p[1] for p in c) / 4
            x0, x1 = max(c[0][0], c[3][0]) + 10, min(c[1][0], c[2][0]) - 10
            y0, y1 = max(c[0][1], c[1][1]) + 10, min(c[2][1], c[3][1]) - 10
            if j == rail_row:
                city.area(rect(x0, y0, x1, y1), {"landuse": "railway"})
                continue
            if abs(cx - river_x(cy)) < river_w + size * 0.6:
                city.area(rect(x0, y0, x1, y1), {"landuse": "grass", "name": "Riverside Green"})
                continue
            kind = rnd.choice(kinds)
            word = make_word(rnd)
            if kind == "houses":
                houses(city, rnd, c, 0.8)
                if rnd.random() < 0.3:
                    city.area(rect(cx - 15, cy - 10, cx + 15, cy + 10), {"building": "yes"})
            elif kind == "shops":
                city.area(rect(x0 - 2, y0 - 2, x1 + 2, y1 + 2), {"landuse": "retail"})
                for bx in range(2):
                    for by in range(2):
                        xa = x0 + 4 + bx * (x1 - x0) / 2
                        ya = y0 + 4 + by * (y1 - y0) / 2
                        city.area(rect(xa, ya, xa + (x1 - x0) / 2 - 8, ya + (y1 - y0) / 2 - 8),
                                  {"building": "retail", "name": make_word(rnd) + " House"})
            elif kind == "industry":
                city.area(rect(x0 - 2, y0 - 2, x1 + 2, y1 + 2), {"landuse": "industrial"})
                city.area(rect(x0 + 5, y0 + 5, x1 - 5, cy - 4), {"building": "industrial"})
                city.area(rect(x0 + 5, cy + 4, cx - 4, y1 - 5), {"building": "industrial"})
            elif kind == "park":
                city.area(rect(x0, y0, x1, y1), {"leisure": "park", "name": word + " Park"})
                city.way([c[0], (cx, cy), c[2]], {"highway": "footway"})
                city.way([c[1], (cx, cy), c[3]], {"highway": "footway", "name": word + " Walk"})
                city.poi(cx + 12, cy + 6, {"leisure": "playground"})
            elif kind == "pond":
                city.area(blob(cx, cy, (x1 - x0) / 2.6, (y1 - y0) / 2.6, 24, rnd),
                          {"natural": "water", "water": "pond", "name": word + " Pond"})
                city.area(rect(x0, y0, x1, y1), {"leisure": "park", "name": word + " Gardens"})
            elif kind == "wood":
                city.area(blob(cx, cy, (x1 - x0) / 2, (y1 - y0) / 2, 20, rnd),
                          {"natural": "wood", "name": word + " Wood"})
                city.way([c[0], (cx + 5, cy - 3), c[2]], {"highway": "path"})
            elif kind == "school":
                city.area(rect(x0, y0, x1, y1), {"amenity": "school", "name": word + " School"})
                city.area(rect(x0 + 8, y0 + 8, cx, cy), {"building": "school", "name": word + " School"})
                city.area(rect(cx + 5, cy + 5, x1 - 8, y1 - 8), {"leisure": "pitch", "sport": "soccer"})
            elif kind == "parking":
                city.area(rect(x0, y0, x1, y1), {"amenity": "parking", "name": word + " Car Park"})
                city.way([(x0, cy), (x1, cy)], {"highway": "service", "service": "parking_aisle"})
            elif kind == "cemetery":
                city.area(rect(x0, y0, x1, y1), {"landuse": "cemetery", "name": word + " Cemetery"})
                city.area(rect(cx - 8, cy - 12, cx + 8, cy + 12),
                          {"building": "chapel", "amenity": "place_of_worship", "name": "St. " + word})
            else:
                city.area(rect(x0, y0, x1, y1), {"landuse": "grass"})
            if kind in ("houses", "shops"):
                for _ in range(rnd.choice([0, 1, 1, 2, 3])):
                    tags, fmt = rnd.choice(POI_KINDS)
                    tags = dict(tags)
                    if fmt:
                        tags["name"] = fmt.format(n=make_word(rnd))
                    city.poi(rnd.uniform(x0, x1), rnd.uniform(y0, y1), tags)

    # Place names.
    city.poi(0, 0, {"place": "city", "name": "Synthburg", "population": "250000"})
    for k, name in enumerate(DISTRICTS):
        a = 2 * math.pi * k / len(DISTRICTS)
        city.poi(0.33 * half * math.cos(a) * (1 + k % 2), 0.33 * half * math.sin(a) * (1 + k % 2),
                 {"place": "suburb", "name": name})
    return city


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--blocks", type=int, default=60, help="blocks per side (default 60)")
    ap.add_argument("--block-size", type=float, default=110.0, help="metres per block (default 110)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    ap.add_argument("--lat", type=float, default=50.0, help="latitude of the centre (default 50.0)")
    ap.add_argument("--lon", type=float, default=10.0, help="longitude of the centre (default 10.0)")
    ap.add_argument("-o", "--output", default="-", help="output file (default: standard output)")
    a = ap.parse_args()
    if a.blocks < 2 or a.blocks > 400 or a.block_size < 60:
        ap.error("--blocks must be 2..400 and --block-size at least 60")
    city = build(a.blocks, a.block_size, a.seed, a.lat, a.lon)
    if a.output == "-":
        city.write(sys.stdout)
    else:
        with open(a.output, "w", encoding="utf-8", newline="\n") as f:
            city.write(f)
    print(f"{a.output}: {len(city.nodes)} nodes, {len(city.ways)} ways", file=sys.stderr)


if __name__ == "__main__":
    main()
