#!/usr/bin/env python3
"""Writes demo-town.osm: Lindmoor, a small made-up town for the demo map.

The town is laid out in local metres (x east, y north) around its centre and
converted to WGS84 at the end. Everything is deterministic: running the script
again gives the same file byte for byte, so the committed demo-town.osm can be
checked against it.

    python3 make-demo-town.py [output.osm]     (default: demo-town.osm beside this script)

What is where (also written into the header comment of the OSM file):
  - "Hauptstrasse" (highway=primary) runs straight east-west through the
    centre, y = 0, from x = -2200 to x = 2200.
  - "Silbersee" (natural=water, water=lake) is an ellipse centred at
    (-1350, 350), semi-axes 380 m east-west and 240 m north-south.
"""

import math
import os
import random
import sys

LAT0 = 48.1000000   # town centre, in the hills of south-west Germany
LON0 = 9.2000000
M_PER_DEG_LAT = 111_200.0
M_PER_DEG_LON = 111_320.0 * math.cos(math.radians(LAT0))

MAIN_STREET = "Hauptstrasse"
LAKE_NAME = "Silbersee"
LAKE_CENTRE = (-1420.0, 360.0)
LAKE_AXES = (460.0, 300.0)


def to_geo(x, y):
    return LAT0 + y / M_PER_DEG_LAT, LON0 + x / M_PER_DEG_LON


def xml_escape(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


class Osm:
    """Collects nodes, ways and their tags; nodes at the same metre are shared,
    so streets that meet at a grid point are joined there."""

    def __init__(self):
        self.nodes = []          # (id, x, y, tags)
        self.node_at = {}        # (round x, round y) -> index into nodes
        self.ways = []           # (id, [node ids], tags)
        self.next_id = 1

    def _new_id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def node(self, x, y, shared=True):
        key = (round(x), round(y))
        if shared and key in self.node_at:
            return self.nodes[self.node_at[key]][0]
        nid = self._new_id()
        self.nodes.append((nid, x, y, {}))
        if shared:
            self.node_at[key] = len(self.nodes) - 1
        return nid

    def tag_node(self, x, y, tags):
        """Adds tags to the shared node at (x, y), creating it when needed."""
        nid = self.node(x, y)
        self.nodes[self.node_at[(round(x), round(y))]][3].update(tags)
        return nid

    def poi(self, x, y, tags):
        nid = self._new_id()
        self.nodes.append((nid, x, y, dict(tags)))
        return nid

    def way(self, points, tags, shared=True, closed=False):
        ids = [self.node(x, y, shared) for x, y in points]
        if closed:
            ids.append(ids[0])
        self.ways.append((self._new_id(), ids, dict(tags)))

    def area(self, points, tags):
        self.way(points, tags, shared=False, closed=True)

    def write(self, f, header):
        f.write("<?xml version='1.0' encoding='UTF-8'?>\n")
        f.write("<!--\n" + header + "-->\n")
        f.write("<osm version='0.6' generator='make-demo-town.py'>\n")
        xs = [n[1] for n in self.nodes]
        ys = [n[2] for n in self.nodes]
        minlat, minlon = to_geo(min(xs), min(ys))
        maxlat, maxlon = to_geo(max(xs), max(ys))
        f.write(f"  <bounds minlat='{minlat:.7f}' minlon='{minlon:.7f}' "
                f"maxlat='{maxlat:.7f}' maxlon='{maxlon:.7f}'/>\n")
        for nid, x, y, tags in self.nodes:
            lat, lon = to_geo(x, y)
            head = f"  <node id='{nid}' lat='{lat:.7f}' lon='{lon:.7f}'"
            if not tags:
                f.write(head + "/>\n")
                continue
            f.write(head + ">\n")
            for k in sorted(tags):
                f.write(f"    <tag k='{k}' v=\"{xml_escape(tags[k])}\"/>\n")
            f.write("  </node>\n")
        for wid, ids, tags in self.ways:
            f.write(f"  <way id='{wid}'>\n")
            for i in ids:
                f.write(f"    <nd ref='{i}'/>\n")
            for k in sorted(tags):
                f.write(f"    <tag k='{k}' v=\"{xml_escape(tags[k])}\"/>\n")
            f.write("  </way>\n")
        f.write("</osm>\n")


# The street grid of the town centre. Row y = 0 is the main street, column
# x = 0 the road to the station.
XS = [-900, -760, -600, -450, -300, -150, 0, 150, 300, 450, 600, 760, 900]
YS = [-800, -640, -480, -330, -170, 0, 170, 330, 480, 640, 800]

NS_NAMES = {-900: "Ahornweg", -760: "Birkenweg", -600: "Buchenweg", -450: "Kirchstrasse",
            -300: "Eichenweg", -150: "Erlenweg", 150: "Lindenstrasse", 300: "Parkweg",
            450: "Lärchenweg", 600: "Tannenweg", 760: "Ulmenweg", 900: "Ostring"}
EW_NAMES = {-800: "Südring", -640: "Wiesenweg", -480: "Sonnenstrasse", -330: "Mozartstrasse",
            -170: "Goethestrasse", 170: "Marktgasse", 330: "Schillerstrasse",
            480: "Schulstrasse", 640: "Gartenstrasse", 800: "Nordring"}
TERTIARY_NS = {-450}
TERTIARY_EW = {480}

# Blocks (x0, y0) of the grid that hold something other than houses.
PARK = (150, 170, 450, 480)          # Stadtpark spans four blocks
SCHOOL_BLOCK = (-600, 170)
CHURCH_BLOCK = (-300, 0)
MARKET_BLOCK = (-150, 0)
TOWNHALL_BLOCK = (0, 0)
SPORTS_BLOCK = (-760, 170)


def in_rect(x, y, r):
    return r[0] <= x <= r[2] and r[1] <= y <= r[3]


def river_x(y):
    return 1150.0 + 90.0 * math.sin(y / 260.0) + 30.0 * math.sin(y / 97.0)


RIVER_HALF_WIDTH = 18.0
RAIL_Y = 1000.0


def ellipse(cx, cy, ax, ay, n, wobble, rnd):
    """A closed outline round an ellipse, its radius waved by two slow sines
    so that shores and forest edges look natural rather than spiky."""
    p1, p2 = rnd.uniform(0, 2 * math.pi), rnd.uniform(0, 2 * math.pi)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 1.0 + wobble * (0.6 * math.sin(3 * a + p1) + 0.4 * math.sin(5 * a + p2))
        pts.append((cx + ax * r * math.cos(a), cy + ay * r * math.sin(a)))
    return pts


def gp(x, y):
    """A crossing of the street grid, moved a little off the straight lines so
    the town does not look ruled. The main street (y = 0) and Bahnhofstrasse
    (x = 0) stay straight."""
    jx = 0.0 if x == 0 else 13.0 * math.sin(x * 0.0131 + y * 0.0217)
    jy = 0.0 if y == 0 else 13.0 * math.sin(x * 0.0173 - y * 0.0119 + 1.0)
    return (x + jx, y + jy)


def build():
    rnd = random.Random(1905)
    osm = Osm()

    # --- Main street, with a bridge over the river -----------------------
    bridge_w, bridge_e = river_x(0) - 50, river_x(0) + 50
    west = [(-2200, 0), (-1800, 0), (-1350, 0), (-1100, 0)] + [gp(x, 0) for x in XS]
    west += [(1000, 0), (bridge_w, 0)]
    main_tags = {"highway": "primary", "name": MAIN_STREET, "maxspeed": "50"}
    osm.way(west, main_tags)
    osm.way([(bridge_w, 0), (bridge_e, 0)], dict(main_tags, bridge="yes", layer="1"))
    osm.way([(bridge_e, 0), (1550, 0), (1800, 0), (2200, 0)], main_tags)

    # --- Street grid ------------------------------------------------------
    def segment_in_park(a, b):
        mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2   # grid coordinates
        return PARK[0] < mx < PARK[2] and PARK[1] < my < PARK[3]

    def emit_runs(points, tags):
        run = [points[0]]
        for a, b in zip(points, points[1:]):
            if segment_in_park(a, b):
                if len(run) > 1:
                    osm.way([gp(*p) for p in run], tags)
                run = [b]
            else:
                run.append(b)
        if len(run) > 1:
            osm.way([gp(*p) for p in run], tags)

    for x in XS:
        if x == 0:
            continue
        kind = "tertiary" if x in TERTIARY_NS else "residential"
        emit_runs([(x, y) for y in YS], {"highway": kind, "name": NS_NAMES[x]})
    for y in YS:
        if y == 0:
            continue
        tags = {"highway": "tertiary" if y in TERTIARY_EW else "residential",
                "name": EW_NAMES[y]}
        if y == 170:
            # Marktgasse is one-way eastbound between Eichenweg and Lindenstrasse.
            emit_runs([(x, y) for x in XS if x <= -300], tags)
            osm.way([gp(x, y) for x in XS if -300 <= x <= 150], dict(tags, oneway="yes"))
            emit_runs([(x, y) for x in XS if x >= 150], tags)
        else:
            emit_runs([(x, y) for x in XS], tags)

    # Bahnhofstrasse (secondary) from the south edge to the station forecourt.
    bahnhof = [(0, -1400), (0, -1100)] + [gp(0, y) for y in YS] + [(0, 960)]
    osm.way(bahnhof, {"highway": "secondary", "name": "Bahnhofstrasse"})
    osm.way([(0, 960), (-60, 960), (-60, 935), (60, 935), (60, 960), (0, 960)],
            {"highway": "service", "name": "Bahnhofplatz"})

    # Seestrasse (secondary) leaves the grid to the west, along the north shore.
    see = [gp(-900, 480), (-1000, 600), (-1150, 700), (-1420, 740), (-1650, 720),
           (-1850, 670), (-2000, 600), (-2200, 540)]
    osm.way(see, {"highway": "secondary", "name": "Seestrasse"})

    # Nordstrasse (tertiary) continues Kirchstrasse north over the railway to Oberried.
    nord = [gp(-450, 800), (-450, 900), (-450, RAIL_Y), (-470, 1150), (-520, 1300), (-560, 1480)]
    osm.way(nord, {"highway": "tertiary", "name": "Nordstrasse"})
    osm.tag_node(-450, RAIL_Y, {"railway": "level_crossing"})

    # Industriestrasse east of the river, and a road south to Moosbach.
    osm.way([(1550, 0), (1550, -200), (1550, -450), (1560, -650)],
            {"highway": "unclassified", "name": "Industriestrasse"})
    osm.way([(1550, -200), (1750, -200)], {"highway": "service"})
    moos = {"highway": "unclassified", "name": "Moosbacher Weg"}
    mb = river_x(-1280)
    osm.way([(0, -1100), (400, -1150), (900, -1250), (mb - 45, -1280)], moos)
    osm.way([(mb - 45, -1280), (mb + 45, -1280)], dict(moos, bridge="yes", layer="1"))
    osm.way([(mb + 45, -1280), (1500, -1300), (2000, -1300)], moos)

    # Footpaths: through the park, along the north shore of the lake, in the wood.
    osm.way([gp(150, 170), gp(300, 330), gp(450, 480)], {"highway": "footway", "name": "Parkallee"})
    osm.way([gp(150, 480), gp(300, 330), gp(450, 170)], {"highway": "footway"})
    osm.way([gp(300, 170), gp(300, 330), gp(300, 480)], {"highway": "footway"})
    shore = []
    for i in range(0, 13):
        a = math.pi * (1.0 - i / 12.0)
        shore.append((LAKE_CENTRE[0] + (LAKE_AXES[0] + 40) * math.cos(a),
                      LAKE_CENTRE[1] + (LAKE_AXES[1] + 40) * math.sin(a)))
    osm.way(shore, {"highway": "footway", "name": "Uferweg"})
    osm.way([gp(-900, -800), (-1100, -900), (-1300, -1000), (-1550, -1080), (-1800, -1200),
             (-2100, -1350)], {"highway": "path", "name": "Waldweg"})
    osm.way([gp(-900, -640), (-1200, -600), (-1600, -560), (-2100, -520)],
            {"highway": "track", "tracktype": "grade2"})
    osm.way([(1000, 0)] + [(river_x(y) - 70, y) for y in range(50, 1000, 50)],
            {"highway": "cycleway", "name": "Brennradweg"})

    # --- Railway, with a bridge over the river ----------------------------
    rb_w, rb_e = river_x(RAIL_Y) - 50, river_x(RAIL_Y) + 50
    rail = {"railway": "rail", "name": "Brenntalbahn", "usage": "branch"}
    osm.way([(-2200, RAIL_Y), (-1200, RAIL_Y), (-450, RAIL_Y), (0, RAIL_Y), (rb_w, RAIL_Y)], rail)
    osm.way([(rb_w, RAIL_Y), (rb_e, RAIL_Y)], dict(rail, bridge="yes", layer="1"))
    osm.way([(rb_e, RAIL_Y), (2200, RAIL_Y)], rail)
    osm.tag_node(0, RAIL_Y, {"railway": "station", "name": "Lindmoor", "public_transport": "station"})

    # --- River Brenn and its banks ----------------------------------------
    ys = [1500 - 50 * i for i in range(61)]
    osm.way([(river_x(y), y) for y in ys], {"waterway": "river", "name": "Brenn"}, shared=False)
    left = [(river_x(y) - RIVER_HALF_WIDTH, y) for y in ys]
    right = [(river_x(y) + RIVER_HALF_WIDTH, y) for y in reversed(ys)]
    osm.area(left + right, {"waterway": "riverbank", "name": "Brenn"})

    # --- Lake, park, wood and other land use ------------------------------
    lake = ellipse(LAKE_CENTRE[0], LAKE_CENTRE[1], LAKE_AXES[0], LAKE_AXES[1], 40, 0.04, rnd)
    osm.area(lake, {"natural": "water", "water": "lake", "name": LAKE_NAME})
    osm.area([(PARK[0] + 8, PARK[1] + 8), (PARK[2] - 8, PARK[1] + 8),
              (PARK[2] - 8, PARK[3] - 8), (PARK[0] + 8, PARK[3] - 8)],
             {"leisure": "park", "name": "Stadtpark"})
    osm.area(ellipse(200, 330, 35, 22, 16, 0.1, rnd), {"natural": "water", "water": "pond"})
    osm.area(ellipse(-1500, -1060, 560, 360, 36, 0.25, rnd),
             {"natural": "wood", "name": "Lindenwald"})
    osm.area(ellipse(1700, 1250, 380, 180, 28, 0.25, rnd),
             {"landuse": "forest", "name": "Hasenholz"})
    osm.area([(-2150, -25), (-950, -25), (-950, -450), (-2150, -450)], {"landuse": "meadow"})
    osm.area([(-2150, RAIL_Y + 40), (-560, RAIL_Y + 40), (-600, 1480), (-2150, 1480)],
             {"landuse": "farmland"})
    osm.area([(-300 + 12, 12 + 90), (-150 - 12, 12 + 90), (-150 - 12, 170 - 12),
              (-300 + 12, 170 - 12)], {"landuse": "cemetery", "name": "Friedhof St. Martin"})
    osm.area([(1300, -100), (1800, -100), (1800, -650), (1300, -650)],
             {"landuse": "industrial", "name": "Gewerbegebiet Ost"})
    osm.area([(-150 + 12, 12), (-12, 12), (-12, 170 - 12), (-150 + 12, 170 - 12)],
             {"highway": "pedestrian", "area": "yes", "name": "Marktplatz"})
    sx, sy = SPORTS_BLOCK
    osm.area([(sx + 15, sy + 15), (sx + 125, sy + 15), (sx + 125, sy + 145), (sx + 15, sy + 145)],
             {"leisure": "pitch", "sport": "soccer", "name": "Sportplatz"})
    scx, scy = SCHOOL_BLOCK
    osm.area([(scx + 10, scy + 10), (scx + 140, scy + 10), (scx + 140, scy + 150),
              (scx + 10, scy + 150)], {"amenity": "school", "name": "Grundschule Lindmoor"})
    osm.area([(460, -170 + 12), (590, -170 + 12), (590, -12), (460, -12)],
             {"amenity": "parking", "name": "P Lindenhof"})

    # --- Buildings ----------------------------------------------------------
    named_buildings = {
        CHURCH_BLOCK: ("St. Martin", {"building": "church", "amenity": "place_of_worship",
                                      "religion": "christian"}),
        TOWNHALL_BLOCK: ("Rathaus", {"building": "yes", "amenity": "townhall"}),
        SCHOOL_BLOCK: ("Grundschule Lindmoor", {"building": "school"}),
    }
    for (bx, by), (name, tags) in named_buildings.items():
        cx, cy = bx + 75, by + (40 if (bx, by) == CHURCH_BLOCK else 85)
        osm.area([(cx - 22, cy - 14), (cx + 22, cy - 14), (cx + 22, cy + 14), (cx - 22, cy + 14)],
                 dict(tags, name=name))
    st = (-30, 940)
    osm.area([(st[0], st[1] + 25), (st[0] + 60, st[1] + 25), (st[0] + 60, st[1] + 45),
              (st[0], st[1] + 45)], {"building": "train_station", "name": "Bahnhof Lindmoor"})

    special = {SCHOOL_BLOCK, CHURCH_BLOCK, MARKET_BLOCK, TOWNHALL_BLOCK, SPORTS_BLOCK}
    for xi in range(len(XS) - 1):
        for yi in range(len(YS) - 1):
            x0, x1, y0, y1 = XS[xi], XS[xi + 1], YS[yi], YS[yi + 1]
            if (x0, y0) in special or in_rect((x0 + x1) / 2, (y0 + y1) / 2, PARK):
                continue
            if (x0, y0) == (450, -170):   # the parking lot takes the north half
                y1 = -90
            dist = math.hypot((x0 + x1) / 2, (y0 + y1) / 2)
            density = 0.85 if dist < 500 else 0.6 if dist < 900 else 0.35
            place_block_houses(osm, rnd, [gp(x0, y0), gp(x1, y0), gp(x1, y1), gp(x0, y1)],
                               density)

    # Sheds and halls in the industrial estate.
    for i, (hx, hy, w, h) in enumerate([(1350, -160, 90, 50), (1620, -150, 120, 40),
                                        (1350, -320, 70, 90), (1620, -300, 140, 70),
                                        (1380, -520, 110, 60), (1620, -520, 120, 90)]):
        tags = {"building": "industrial"}
        if i == 1:
            tags["name"] = "Sägewerk Brenner"
        osm.area([(hx, hy), (hx + w, hy), (hx + w, hy - h), (hx, hy - h)], tags)

    # Farms and houses of the two villages.
    for vx, vy, n in [(-520, 1380, 7), (1900, -1230, 6)]:
        for i in range(n):
            a = 2 * math.pi * i / n
            hx, hy = vx + 70 * math.cos(a), vy + 55 * math.sin(a)
            osm.area([(hx - 9, hy - 7), (hx + 9, hy - 7), (hx + 9, hy + 7), (hx - 9, hy + 7)],
                     {"building": "farm" if i % 2 else "house"})

    # --- Points of interest -------------------------------------------------
    for x, y, tags in POIS:
        osm.poi(x, y, tags)
    return osm


def place_block_houses(osm, rnd, corners, density):
    """Houses along the four sides of one block (corners counter-clockwise),
    set back from the street and facing it."""
    setback, depth, corner = 10.0, 11.0, 16.0
    for i in range(4):
        (sx, sy), (ex, ey) = corners[i], corners[(i + 1) % 4]
        length = math.hypot(ex - sx, ey - sy)
        dx, dy = (ex - sx) / length, (ey - sy) / length
        nx, ny = -dy, dx          # left of a counter-clockwise side is inside
        pos = corner
        while pos + 10 < length - corner:
            w = rnd.choice([10.0, 12.0, 12.0, 14.0, 16.0])
            if pos + w > length - corner:
                break
            if rnd.random() < density:
                d = depth + rnd.choice([0.0, 0.0, 2.0, 4.0])
                a = (sx + dx * pos + nx * setback, sy + dy * pos + ny * setback)
                b = (a[0] + dx * w, a[1] + dy * w)
                c = (b[0] + nx * d, b[1] + ny * d)
                e = (a[0] + nx * d, a[1] + ny * d)
                osm.area([a, b, c, e], {"building": "yes"})
            pos += w + rnd.choice([6.0, 8.0, 10.0])


# Named points of interest. Positions keep clear of the two check points given
# in the header (main street at x = -1200, lake at x = -1650).
POIS = [
    (-40, 25, {"amenity": "restaurant", "name": "Gasthof Adler", "cuisine": "regional"}),
    (220, -25, {"amenity": "restaurant", "name": "Pizzeria Roma", "cuisine": "pizza"}),
    (-1380, 790, {"amenity": "restaurant", "name": "Seeblick"}),
    (-100, 150, {"amenity": "cafe", "name": "Café Möwe"}),
    (-120, 40, {"amenity": "fast_food", "name": "Imbiss am Markt"}),
    (380, -150, {"amenity": "pub", "name": "Zum Anker"}),
    (1470, -25, {"amenity": "fuel", "name": "Tankstelle Lindmoor", "brand": "Lindoil"}),
    (-1900, -25, {"amenity": "fuel", "name": "Tankstelle West"}),
    (-525, 250, {"amenity": "school", "name": "Grundschule Lindmoor"}),
    (680, 560, {"amenity": "school", "name": "Realschule am Park"}),
    (-680, -560, {"amenity": "kindergarten", "name": "Kindergarten Sonnenschein"}),
    (-225, 40, {"amenity": "place_of_worship", "religion": "christian", "name": "St. Martin"}),
    (525, -560, {"amenity": "place_of_worship", "religion": "christian", "name": "Friedenskirche"}),
    (-20, -25, {"amenity": "pharmacy", "name": "Apotheke am Markt"}),
    (380, 720, {"amenity": "pharmacy", "name": "Linden-Apotheke"}),
    (-130, -15, {"highway": "bus_stop", "name": "Marktplatz"}),
    (25, 915, {"highway": "bus_stop", "name": "Bahnhof"}),
    (-1000, 615, {"highway": "bus_stop", "name": "Seestrasse"}),
    (-600, 355, {"highway": "bus_stop", "name": "Schule"}),
    (1575, -230, {"highway": "bus_stop", "name": "Gewerbegebiet"}),
    (150, 25, {"tourism": "hotel", "name": "Hotel Post", "stars": "3"}),
    (-1250, 770, {"tourism": "hotel", "name": "Hotel am Silbersee"}),
    (-700, 700, {"tourism": "guest_house", "name": "Pension Waldesruh"}),
    (75, -25, {"amenity": "post_office", "name": "Post Lindmoor"}),
    (-75, -30, {"amenity": "bank", "name": "Sparkasse Lindmoor"}),
    (520, 25, {"amenity": "atm", "name": "Geldautomat"}),
    (680, -250, {"amenity": "doctors", "name": "Praxis Dr. Keller"}),
    (830, 720, {"amenity": "hospital", "name": "Kreisklinik Lindmoor"}),
    (-380, -250, {"amenity": "police", "name": "Polizeiposten"}),
    (-830, -250, {"amenity": "fire_station", "name": "Feuerwehr"}),
    (75, 100, {"amenity": "townhall", "name": "Rathaus"}),
    (-380, 100, {"amenity": "library", "name": "Stadtbücherei"}),
    (380, 100, {"amenity": "cinema", "name": "Lichtspiele"}),
    (-375, 410, {"tourism": "museum", "name": "Heimatmuseum"}),
    (-50, 210, {"tourism": "information", "name": "Tourist-Info"}),
    (-1800, 80, {"tourism": "picnic_site", "name": "Rastplatz am See"}),
    (-1950, 760, {"tourism": "camp_site", "name": "Campingplatz Silbersee"}),
    (-1500, -720, {"tourism": "viewpoint", "name": "Waldblick"}),
    (525, 410, {"amenity": "parking", "name": "P Stadtpark"}),
    (260, 250, {"amenity": "toilets"}),
    (-40, 120, {"amenity": "telephone"}),
    (-60, 100, {"amenity": "drinking_water", "name": "Marktbrunnen"}),
    (230, -150, {"shop": "supermarket", "name": "Frischmarkt"}),
    (-230, -25, {"shop": "bakery", "name": "Bäckerei Sonne"}),
    (300, 25, {"shop": "butcher", "name": "Metzgerei Huber"}),
    (-300, -150, {"shop": "clothes", "name": "Modehaus Berger"}),
    (680, 25, {"shop": "hardware", "name": "Eisenwaren Maier"}),
    (1500, -400, {"shop": "car_repair", "name": "Autohaus Brenner"}),
    (-530, -25, {"shop": "hairdresser", "name": "Salon Lisa"}),
    (830, -25, {"shop": "bicycle", "name": "Radsport Vogt"}),
    (-530, 560, {"shop": "computer", "name": "PC-Service Lindmoor"}),
    (-940, 300, {"leisure": "swimming_pool", "name": "Strandbad Silbersee"}),
    (-1500, 672, {"leisure": "marina", "name": "Bootshafen"}),
    (680, -700, {"leisure": "sports_centre", "sport": "multi", "name": "Sporthalle"}),
    (220, 440, {"leisure": "playground", "name": "Spielplatz"}),
    (-830, 900, {"man_made": "tower", "tower:type": "water_tower", "name": "Wasserturm"}),
    (-1550, -1150, {"natural": "peak", "ele": "612", "name": "Lindenkopf"}),
    (1750, 1300, {"natural": "peak", "ele": "588"}),
    (-1580, -800, {"historic": "memorial", "name": "Kriegerdenkmal"}),
    (1250, 100, {"amenity": "car_wash", "name": "Waschpark"}),
    (30, 60, {"place": "town", "name": "Lindmoor", "population": "6400"}),
    (-520, 1450, {"place": "village", "name": "Oberried"}),
    (1900, -1300, {"place": "village", "name": "Moosbach"}),
    (1750, 700, {"place": "hamlet", "name": "Brennmühle"}),
]

HEADER = f"""\
Lindmoor: a made-up town for the demo map (written by make-demo-town.py; edit
the script, not this file). About 4.4 km east-west by 3 km north-south around
{LAT0:.4f} N {LON0:.4f} E.

Places that a screenshot test can check (WGS84, degrees):
  - Main street "{MAIN_STREET}" (highway=primary) runs straight east-west along
    latitude {to_geo(0, 0)[0]:.6f} from longitude {to_geo(-2200, 0)[1]:.6f} to
    {to_geo(2200, 0)[1]:.6f}. A clear stretch between the lake and the town:
    {to_geo(-1200, 0)[0]:.6f} N {to_geo(-1200, 0)[1]:.6f} E (no point of interest within 150 m).
  - Lake "{LAKE_NAME}" (natural=water, water=lake): centre
    {to_geo(*LAKE_CENTRE)[0]:.6f} N {to_geo(*LAKE_CENTRE)[1]:.6f} E, about
    {2 * LAKE_AXES[0]:.0f} m east-west by {2 * LAKE_AXES[1]:.0f} m north-south
    (latitude {to_geo(0, LAKE_CENTRE[1] - LAKE_AXES[1])[0]:.6f} to {to_geo(0, LAKE_CENTRE[1] + LAKE_AXES[1])[0]:.6f},
    longitude {to_geo(LAKE_CENTRE[0] - LAKE_AXES[0], 0)[1]:.6f} to {to_geo(LAKE_CENTRE[0] + LAKE_AXES[0], 0)[1]:.6f}).
    It is large enough for mkgmap's large-lake type (0x3c), kept down to
    resolution 18. Its name label is drawn at the centre; open water away
    from the label:
    {to_geo(-1650, 360)[0]:.6f} N {to_geo(-1650, 360)[1]:.6f} E.
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "demo-town.osm")
    osm = build()
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        osm.write(f, HEADER)
    print(f"{out}: {len(osm.nodes)} nodes, {len(osm.ways)} ways")


if __name__ == "__main__":
    main()
