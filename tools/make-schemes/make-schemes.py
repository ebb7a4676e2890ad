#!/usr/bin/env python3
"""Writes the built-in colour schemes resources/schemes/QXC1.qxc (day) and QXC2.qxc
(night overlay). Edit the tables here and run the script again; both files are
committed, so the build does not need Python."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', '..', 'resources', 'schemes')

def rng(a, b):
    return list(range(a, b + 1))

# ---- day ----
day = []
day += ['# Tolmo day scheme', '0 FF FF FF', '1 00 00 00', '2 00 00 00',
        '# fonts: kind size bold',
        '3 1 10 1', '3 2 0E 0', '3 3 0E 0', '3 4 14 1', '3 5 0E 1',
        '# areas: 80 type R G B [R2 G2 B2 style width]']
areas = [
    ([1, 2, 3], 'BF BF BF'),          # built-up areas
    ([4], 'E8 D8 D8'),                # military
    ([5], 'E8 E8 E8'), ([6], 'E0 E0 E0'),  # parking
    ([7], 'E4 E4 F0'),                # airport
    ([8], 'F4 DC DC'),                # shopping centre
    ([9], 'C8 DC F4'),                # marina
    ([0x0A], 'F4 EC CC'),             # university
    ([0x0B], 'F4 D4 D4'),             # hospital
    ([0x0C], 'DC D4 E4'),             # industrial
    ([0x0D], 'DC F0 CC'),             # reservation
    ([0x0E], 'A8 A8 A8'),             # runway
    ([0x0F], 'F0 E0 E4'),             # commercial land
    ([0x10], 'EC E8 E4'),             # residential land
    ([0x11], 'F0 DC DC'),             # danger area
    ([0x12], 'F4 DC DC'),             # retail land
    ([0x13], 'D8 C4 B4 A8 94 84 0 1'),  # buildings, with a darker outline
    ([0x14, 0x15, 0x16], '7F EF 7F'), # national parks
    ([0x17], 'C8 F0 B4'),             # city park
    ([0x18], 'B4 E8 A4'),             # golf
    ([0x19], 'BC E8 BC'),             # sport
    ([0x1A], 'C4 DC C4'),             # cemetery
    ([0x1C], 'DC F0 C8'),             # meadow, farmland
    ([0x1D], 'D0 EC C0'),             # common
    ([0x20], 'C8 F0 B4'),             # garden
    ([0x21], 'F0 E8 D4'),             # tourist site
    ([0x22], 'E8 DC C8'),             # historic site
    ([0x23], 'EC E0 D4'),             # grounds of a public building
    ([0x24], 'E0 DC D8'),             # works
    ([0x25], 'F0 F0 F0 B4 B4 B4 0 1'),  # square, pedestrian area
    ([0x26], 'EC E4 C8'),             # farmyard
    ([0x1E, 0x1F], 'C8 F0 C0'),       # state parks
    ([0x28, 0x29, 0x32, 0x3B] + rng(0x3C, 0x44) + [0x45] + rng(0x46, 0x49), '00 00 FF'),  # water
    ([0x4C], '80 80 FF'),             # intermittent water
    ([0x4D], 'F0 F8 FF'),             # glaciers
    ([0x4E], 'D4 EC AC'),             # orchard
    ([0x4F], 'DC EC C4'),             # scrub
    ([0x50], 'BF FF BF'),             # woods
    ([0x51], 'C4 E4 E0'),             # wetland
    ([0x52], 'E4 EC DC'),             # tundra
    ([0x53], 'F4 EC D4'),             # flats
    ([0x54], 'F4 E8 B8'),             # sand, beach
]
for types, style in areas:
    for t in types:
        day.append('80 %X %s' % (t, style))
day.append('80 FF CC FF CC 00 FF 00 1 1')
day.append('# lines: 40 type R G B style width [R2 G2 B2 style2 width2]')
lines = [
    ([0x01], 'BF 7F 7F 0 4'),                       # major highway
    ([0x02], 'A0 50 20 0 6 FF A8 58 0 4'),          # principal highway
    ([0x03], 'A0 70 20 0 6 FF C8 70 0 4'),
    ([0x04], '9C 94 40 0 5 FF F0 A0 0 3'),          # arterial roads
    ([0x05], '9C 94 40 0 6 FF F0 A0 0 4'),
    ([0x06], '90 90 90 0 4 FF FF FF 0 2'),          # residential street
    ([0x07], 'A0 A0 A0 0 2'),                       # alley
    ([0x08, 0x09], 'A0 50 20 0 4 FF B8 78 0 2'),    # ramps
    ([0x0A], '90 70 50 1 2'),                       # unpaved road
    ([0x0B], 'BF 7F 7F 0 3'),                       # highway connector
    ([0x0C], '90 90 90 0 4 FF FF FF 0 2'),          # roundabout
    ([0x10], 'A0 70 50 1 1'),                       # path
    ([0x11], '30 60 E0 1 2'),                       # cycleway
    ([0x14], '00 00 00 0 3 FF FF FF 1 1'),          # railway
    ([0x15], '00 00 C0 0 1'),                       # shoreline
    ([0x16], '8C 50 20 1 1'),                       # trail
    ([0x17], '80 80 80 0 1'),                       # wall, fence, hedge, breakwater
    ([0x18], '40 80 FF 0 1'),                       # stream
    ([0x19], '80 80 80 1 1'),                       # time zone
    ([0x1A, 0x1B], '40 40 C0 1 2'),                 # ferries
    ([0x1C], '80 40 80 1 2'), ([0x1D], '80 40 80 1 1'), ([0x1E], '80 00 80 1 3'),  # boundaries
    ([0x1F], '00 00 FF 0 2'),                       # river
    ([0x20, 0x21, 0x22], 'FF 80 00 1 1'),           # land contours
    ([0x23, 0x24, 0x25], '00 00 88 1 1'),           # depth contours
    ([0x26], '40 80 FF 1 1'),                       # intermittent river
    ([0x27], '60 60 60 0 4'),                       # runway
    ([0x28], '80 80 80 1 1'),                       # pipeline
    ([0x29], '70 70 70 0 1'),                       # power line
    ([0x30], 'C0 80 80 0 2'),                       # race track
    # The program's own lines.
    ([0xFF], 'FF 00 FF 0 4'),
    ([0xFE], '00 C0 C0 0 2'),
    ([0xFD], '00 80 80 0 2'),
    ([0xFC], '77 00 77 0 3'),
    ([0xFB], 'C0 C0 C0 0 3'),
    ([0xFA], '80 80 80 0 4'),
    ([0xF9], 'FF 00 00 0 3 FF FF FF 1 1'),
    ([0xF8], 'FF 00 00 0 3 FF FF FF 0 1'),
    ([0xF7], '80 80 80 0 3 FF 00 00 1 1'),
    ([0x100], '00 00 00 0 5 FF 00 00 0 3'),
    ([0x101], '00 00 00 0 5 FF FF 00 0 3'),
    ([0x102], '00 00 00 0 5 00 FF 00 0 3'),
    ([0x200], '7F 7F 7F 1 3 FF FF FF 1 1'),
    ([0x201], '7F 7F FF 1 5 7F FF 7F 0 3'),
    ([0x202], '00 00 00 0 6 CF CF CF 0 2'),
    ([0x203], 'CF CF CF 0 6 00 00 00 0 2'),
    ([0x204], 'D0 B0 00 0 1 FF FF FF 1 1'),
]
for types, style in lines:
    for t in types:
        day.append('40 %X %s' % (t, style))

day.append('# points: 10 type [dx dy] "icon"')
points = []
def p(types, icon, dxdy=None):
    for t in types:
        points.append((t, icon, dxdy))
# Cities by size, region names without a point.
p([0x0100, 0x0200], 'City1'); p([0x0300, 0x0400], 'City2'); p([0x0500, 0x0600], 'City3')
p([0x0700, 0x0800], 'City4'); p([0x0900, 0x0A00], 'City5')
p([0x0B00, 0x0C00, 0x0D00, 0x0E00, 0x0F00, 0x1000, 0x1100], 'City6')
p([0x1400, 0x1500, 0x1E00, 0x2800], 'Empty')
p([0x2000, 0x2700], 'Exit'); p([0x2100], 'Facilities'); p([0x210F], 'Service'); p([0x2200], 'Restroom')
p([0x2300], 'Shop'); p([0x2400], 'Weight'); p([0x2500], 'Toll'); p([0x2600], 'Information')
p([0x230F], 'Service')
p(rng(0x2A00, 0x2A13), 'Dining')
p(rng(0x2B00, 0x2B07), 'Lodging')
p([0x2C01, 0x2C0A], 'Amusement'); p([0x2C02, 0x2C03], 'Museum'); p([0x2C04], 'Photo'); p([0x2C05], 'School')
p([0x2C06, 0x2C07], 'Park'); p([0x2C08, 0x2C09], 'Sports'); p([0x2C0B, 0x2C0D], 'Church'); p([0x2C0C], 'Dining')
p([0x2D01], 'Concert'); p([0x2D02], 'Dining'); p([0x2D03], 'Cinema'); p([0x2D04], 'Casino')
p([0x2D05, 0x2D06, 0x2D07, 0x2D08, 0x2D0A], 'Sports'); p([0x2D09], 'Swimming'); p([0x2D0B], 'Airport')
p(rng(0x2E00, 0x2E04) + rng(0x2E06, 0x2E0A) + rng(0x2E0C, 0x2E14), 'Shop'); p([0x2E05], 'Pharmacy')
p([0x2E0B], 'Computer')
p([0x2F00, 0x2F0F, 0x2F10, 0x2F11, 0x2F14, 0x2F15], 'Service'); p([0x2F01, 0x2F16], 'Fuel')
p([0x2F02, 0x2F07, 0x2F0D, 0x2F0E], 'Car'); p([0x2F03, 0x2F0A, 0x2F13], 'Repair'); p([0x2F04], 'Airport')
p([0x2F05], 'Post'); p([0x2F06], 'Bank'); p([0x2F08], 'Transportation'); p([0x2F09], 'Marina')
p([0x2F0B], 'Parking'); p([0x2F0C], 'Restroom'); p([0x2F12], 'Telephone'); p([0x2F17], 'Transportation')
p([0x3000, 0x3003, 0x3004, 0x3006, 0x3007, 0x3008], 'Civil'); p([0x3001], 'Police'); p([0x3002], 'Hospital')
p([0x3005], 'Concert'); p([0x300C], 'Civil')
p([0x3200], 'Dot')                                   # barriers: gates, bollards
p([0x4000, 0x5300], 'Sports'); p([0x4100, 0x4F00, 0x5000, 0x5500], 'Water'); p([0x4200, 0x4700], 'Boats')
p([0x4300], 'Marina'); p([0x4400], 'Fuel'); p([0x4500, 0x4600], 'Dining'); p([0x4800, 0x4900], 'Park')
p([0x4A00], 'Picnic'); p([0x4B00], 'Hospital'); p([0x4C00], 'Information'); p([0x4D00], 'Parking')
p([0x4E00], 'Restroom'); p([0x5100], 'Telephone'); p([0x5200], 'Photo'); p([0x5400], 'Swimming')
p([0x5700, 0x5800], 'Unknown')
p(rng(0x5900, 0x5904), 'Airport')
p([0x6200, 0x6300, 0x6616], 'Dot')
p([0x6400, 0x6402, 0x6405, 0x640B], 'Civil'); p([0x6401, 0x6413], 'Bridge'); p([0x6403, 0x6404], 'Church')
p([0x6406], 'Exit'); p([0x6407, 0x6414], 'Water'); p([0x6408], 'Hospital'); p([0x640A, 0x6415, 0x6416], 'City6')
p([0x640C], 'Repair'); p([0x640D], 'Fuel'); p([0x640E, 0x6412], 'Park'); p([0x640F], 'Post')
p([0x6410], 'School'); p([0x6411], 'Tower')
p(rng(0x6500, 0x6513), 'Water')
p([0x6604], 'Swimming'); p([0x660A, 0x6618], 'Park')
p([0x6600, 0x6601, 0x6602, 0x6603, 0x6605, 0x6606, 0x6607, 0x6608, 0x6609, 0x660B, 0x660C, 0x660D,
   0x660E, 0x660F, 0x6610, 0x6611, 0x6612, 0x6613, 0x6614, 0x6615, 0x6617], 'Dot')
# The program's own points.
p([0x0000], 'Unknown')
p([0xFFFD], 'Dot')
p([0xFFFE, 0xFFFF], 'Flag', (-7, 8))
p([0x10001], 'aim')
p([0x10002], 'Start', (-7, 8))
p([0x10003], 'Competitor')
seen = set()
for t, icon, dxdy in points:
    assert t not in seen, hex(t)
    seen.add(t)
    if dxdy:
        day.append('10 %X %d %d "%s"' % (t, dxdy[0], dxdy[1], icon))
    else:
        day.append('10 %X "%s"' % (t, icon))

# ---- night: a dark background, everything else restyled to stand out on it ----
night = ['# Tolmo night overlay', '0 00 00 00', '1 FF FF FF', '2 FF FF FF']
nareas = [
    ([1, 2, 3], '38 38 38'), ([4], '40 28 28'), ([5, 6], '30 30 30'), ([7], '28 28 40'),
    ([8], '40 28 28'), ([9], '18 28 48'), ([0x0A], '40 38 20'), ([0x0B], '48 20 20'),
    ([0x0C], '34 2C 3C'), ([0x0D], '20 38 18'), ([0x0E], '50 50 50'), ([0x0F], '3C 2C 30'),
    ([0x13], '48 40 38 70 64 58 0 1'), ([0x14, 0x15, 0x16], '10 48 10'),
    ([0x17], '18 48 18'), ([0x18], '18 50 18'), ([0x19], '20 44 20'), ([0x1A], '28 38 28'),
    ([0x1E, 0x1F], '18 40 18'),
    ([0x10], '2C 2C 2C'), ([0x11], '40 28 28'), ([0x12], '40 28 28'), ([0x1C], '20 38 18'),
    ([0x1D], '1C 3C 1C'), ([0x20], '18 48 18'), ([0x21], '3C 34 24'), ([0x22], '38 30 24'),
    ([0x23], '38 30 2C'), ([0x24], '34 30 2C'), ([0x25], '40 40 40 60 60 60 0 1'), ([0x26], '34 30 1C'),
    ([0x28, 0x29, 0x32, 0x3B] + rng(0x3C, 0x44) + [0x45] + rng(0x46, 0x49), '00 20 70'),
    ([0x4C], '10 28 58'), ([0x4D], '50 58 60'), ([0x4E], '28 40 10'), ([0x4F], '28 38 18'),
    ([0x50], '00 FF 00'), ([0x51], '18 38 38'), ([0x52], '30 34 2C'), ([0x53], '3C 38 28'), ([0x54], '40 3C 24'),
    ([0xFF], '20 48 20 00 FF 00 1 1'),
]
for types, style in nareas:
    for t in types:
        night.append('80 %X %s' % (t, style))
# Roads whose day style has a second pen get both pens here: a night row with a first pen only
# would leave the day core (white streets, orange main roads) drawn over it.
nlines = [
    ([0x01], 'FF FF FF 0 4 FF 88 44 0 2'),
    ([0x02], '70 40 18 0 6 C0 70 30 0 4'), ([0x03], '70 48 18 0 6 C0 88 40 0 4'),
    ([0x04], '58 50 24 0 5 A8 98 50 0 3'), ([0x05], '58 50 24 0 6 A8 98 50 0 4'),
    ([0x06, 0x0C], '50 50 50 0 4 90 90 90 0 2'), ([0x07], '80 80 80 0 1'),
    ([0x08, 0x09], '70 40 18 0 4 C0 70 30 0 2'), ([0x0A], 'A0 80 60 1 2'), ([0x0B], 'FF FF FF 0 3'),
    ([0x10], 'A0 80 60 1 1'), ([0x11], '50 80 FF 1 2'),
    ([0x14], 'C0 C0 C0 0 3 00 00 00 1 1'), ([0x15], '40 60 FF 0 1'), ([0x16], 'C0 90 60 1 1'),
    ([0x17], '70 70 70 0 1'), ([0x18], '40 80 FF 0 1'), ([0x19], '60 60 60 1 1'),
    ([0x1A, 0x1B], '40 60 C0 1 2'),                                         # ferries
    ([0x1C], '90 60 90 1 2'), ([0x1D], '90 60 90 1 1'), ([0x1E], 'A0 40 A0 1 3'),  # boundaries
    ([0x1F], '40 60 FF 0 2'), ([0x20, 0x21, 0x22], 'C0 60 00 1 1'), ([0x23, 0x24, 0x25], '40 60 C0 1 1'),
    ([0x26], '40 80 FF 1 1'), ([0x27], 'A0 A0 A0 0 4'), ([0x28], '70 70 70 1 1'), ([0x29], '80 80 80 0 1'),
    ([0x30], '80 50 50 0 2'),
    ([0xFF], 'FF 00 FF 0 2'), ([0xFA], 'A0 A0 A0 0 2'),
    ([0x202], 'FF FF FF 0 6 50 50 50 0 2'), ([0x203], '50 50 50 0 6 FF FF FF 0 2'),  # scale bar
]
for types, style in nlines:
    for t in types:
        night.append('40 %X %s' % (t, style))

# Every map type of the day scheme is restyled at night, and a night line has a second pen
# wherever the day line has one.
def styles(rows, kind):
    out = {}
    for r in rows:
        f = r.split()
        if f and f[0] == kind:
            out[int(f[1], 16)] = f[2:]
    return out
dlines, nl = styles(day, '40'), styles(night, '40')
for t in dlines:
    if t < 0xF7:
        assert t in nl, 'no night line %X' % t
for t, f in nl.items():
    assert len(f) == 10 or len(dlines.get(t, [])) != 10, 'night line %X needs both pens' % t
dareas, na = styles(day, '80'), styles(night, '80')
for t in dareas:
    assert t in na, 'no night area %X' % t

os.makedirs(OUT, exist_ok=True)
for name, rows in (('QXC1.qxc', day), ('QXC2.qxc', night)):
    with open(os.path.join(OUT, name), 'w', newline='\n') as f:
        f.write('\n'.join(rows) + '\n')
    print(name, len(rows), 'lines')
