#!/usr/bin/env python3
"""Writes seed corpora for the fuzzing harnesses from our own fixtures and, when present, the
shared test files ($TOLMO_SHARED_TESTDATA, else <source dir>/../shared/testdata):
make-seeds.py <source dir> <corpus dir>. Each harness gets <corpus dir>/<name>."""
import glob
import os
import shutil
import sys

src, out = sys.argv[1], sys.argv[2]
shared = os.environ.get('TOLMO_SHARED_TESTDATA', os.path.join(src, '..', 'shared', 'testdata'))


def folder(name):
    path = os.path.join(out, name)
    os.makedirs(path, exist_ok=True)
    return path


def put(name, index, data):
    with open(os.path.join(folder(name), 's%03d' % index), 'wb') as f:
        f.write(data)


# NMEA: pieces of real captures, behind the byte that chooses the piece size of the feed.
logs = sorted(glob.glob(os.path.join(shared, 'nmea', '*.log'))) + [os.path.join(src, 'tests/data/nmea/drive.nmea')]
i = 0
for log in logs:
    data = open(log, 'rb').read()
    for at in range(0, min(len(data), 12000), 1500):
        put('nmea', i, b'\x00' + data[at:at + 1500])
        i += 1

for n, plt in enumerate(sorted(glob.glob(os.path.join(shared, 'plt', '*.plt')))):
    put('plt', n, open(plt, 'rb').read())
put('plt', 99, b'OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n'
    b'0,2,255,track,0,0,2,8421376\r\n2\r\n  52.5,  13.4,1, 110.0,39000.5,26-Oct-06, 12:00:00\r\n'
    b'  52.6,  13.5,0,-777,0,,\r\n')

for n, text in enumerate(['[Menu][Karte]\n', '; comment [Exit] = [Ende]\r\n[A][1]\n[A][2]\n',
                          '[%d km][%d km]\n[%s of %d][%d von %s]\n[%ls][%.2f%%]\n',
                          '[Smile][\U0001F600]\n[[x][y]\n']):
    put('qxl', n, b'\xff\xfe' + text.encode('utf-16-le'))

put('registry', 0, b'REGEDIT4\r\n; edited\r\n[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa]\r\n'
    b'"Good"=dword:0000002a\r\n"Open"="no closing quote\r\n"Wrapped"=hex:01,02,\\\r\n  03,04\r\n'
    b'"Typed"=hex(b):01,02,03\r\n"NoBytes"=hex:\r\n"Deleted"=-\r\n@="x\\"y\\\\z"\r\n'
    b'[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"Language"="Deutsch"\n')
put('registry', 1, b'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa\\Sub]\n'
    b'"CoordinateFormat"=dword:00000001\n"Latin"="\xffok"\n')

# Formatting: the first byte picks the coordinate format, the rest is UTF-16LE text.
for n, (fmt, text) in enumerate([(0, 'N37\u00b027\'36"E12\u00b030\'0"'), (1, 'N37\u00b027.8743\'S33\u00b054\''),
                                 (2, '37.5-122.25'), (3, '+37.45990\u00b0-0.5\u00b0'),
                                 (5, '500000 z33N5000000'), (5, '432101.5 z-33 6543210')]):
    put('formatting', n, bytes([fmt]) + text.encode('utf-16-le'))

# IMG: the small mkgmap fixtures (grid.img is a seed of its own: fuzz it with a larger -max_len).
for img in sorted(glob.glob(os.path.join(src, 'tests/data/img', '*.img'))):
    target = 'img' if os.path.getsize(img) < 20000 else 'imggrid'
    shutil.copy(img, folder(target))

# GPX: the shared files (the large ones cut to their first 16 KB, which the parser then finds
# broken) and small texts of our own with waypoints, tags, radius extensions and tracks.
gpx_head = (b'<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="t" '
            b'xmlns="http://www.topografix.com/GPX/1/1" xmlns:Tolmo="http://example.org/tolmo">\n')
own = [
    b'<metadata><desc>Tolmo file only for waypoints</desc></metadata>'
    b'<wpt lat="52.5" lon="13.4"><ele>34.5</ele><name>Hut, upper</name><time>2024-01-01T00:00:00Z</time>'
    b'<extensions><Tolmo:radius>50</Tolmo:radius><tag k="amenity" v="shelter"/></extensions></wpt>'
    b'<wpt lat="-1e3" lon="x"><name></name></wpt>',
    b'<trk><name>Walk</name><trkseg><trkpt lat="52.5" lon="13.4"><ele>10</ele><time>2024-05-01T12:30:15.250Z</time>'
    b'</trkpt><trkpt lat="52.6" lon="13.5"><time>2024-05-01T25:61:61+02:00</time></trkpt></trkseg>'
    b'<trkseg/></trk><trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk>',
]
for n, body in enumerate(own):
    put('gpx', n, gpx_head + body + b'</gpx>\n')
for n, gpx in enumerate(sorted(glob.glob(os.path.join(shared, 'gpx', '*.gpx')))):
    put('gpx', 10 + n, open(gpx, 'rb').read()[:16384])

# Hostile GPX files, each larger than a small -max_len (fuzz them with -max_len=3000000):
# elements nested 100,000 deep in a waypoint's name, ele and desc and in a track's name, and a
# track point with 200,000 attributes.
deep = b'<b>' * 100000 + b'x' + b'</b>' * 100000
for n, field in enumerate([b'name', b'ele', b'desc']):
    put('gpx', 90 + n, gpx_head + b'<wpt lat="1" lon="2"><' + field + b'>' + deep + b'</' + field + b'></wpt></gpx>\n')
put('gpx', 93, gpx_head + b'<trk><name>' + deep + b'</name><trkseg><trkpt lat="1" lon="2"/></trkseg></trk></gpx>\n')
put('gpx', 94, gpx_head + b'<trk><trkseg><trkpt ' + b''.join(b'a%d="1" ' % i for i in range(200000)) +
    b'lat="1" lon="2"/></trkseg></trk></gpx>\n')

for n, wpt in enumerate(sorted(glob.glob(os.path.join(shared, 'wpt', '*.wpt')))):
    put('wpt', n, open(wpt, 'rb').read())
# A .wpt file with 10,000 points and overlong lines, larger than a small -max_len.
put('wpt', 98, b'OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n' +
    b''.join(b'%d,P%d,%f,%f,,0,1,3,0,65535,,0,0,0,%d\r\n' % (i, i, 47 + i * 1e-4, 11 + i * 1e-4, i % 900)
             for i in range(10000)) + b'x' * 50000 + b'\r\n')
put('wpt', 99, b'OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n'
    b'1,Hut,  52.500000,  13.400000,45000.5,0,1,3,0,65535,note,0,0,0,  120,6,0,17,0,10.0,2,,,\r\n'
    b'2,No alt,-33.9,151.2,,,,,,,,,,,-777\r\n')

# Traffic refresh replies: lines of from-lat, from-lon, to-lat, to-lon (service units) and speed.
put('traffic', 0, b'812500,156250,812578,156250,50\n812578,156250,812578,156328,30\n'
    b'812578,156328,812500,156250,5\r\n812500,156250,1,2\nabc,def,1,2,3\n99999999999,1,2,3,4,5,6\n'
    b'812578,156328,812656,156406,-1')

put('searchreply', 0, b'<?xml version="1.0" encoding="UTF-8"?>\n<searchresults find="koeln">\n'
    b'<named type="city" name="K\xc3\xb6ln" lat="50.94" lon="6.96" zoom="10"/>\n'
    b'<named type="suburb" name=\'Deutz "x"\' lat="50.93" lon="6.97"><named name="N" lat="3" lon="4"/></named>\n'
    b'</searchresults>\n')
put('searchreply', 1, b'<r><named name="A" lat="1" lon="2"/><named name="B" lat="3" lo')

put('mapversions', 0, b'var a=["http://m0/vt?","http://m1/vt?"]; b=["http://s0/kh?"] c=["x","y"]\n'
    b'd=["http://t0/vt?", "http://t1/vt?"];')
put('mapversions', 1, b'["http://m/"] [] [] []')

put('userwms', 0, b'[Tiled MAP]\r\nURL=http://a.example/tiles/%ZOOM_00/%X/%Y.png\r\nFilename=%Y.png\r\n'
    b'Subpath=%ZOOM_00\\%X\r\nZoomOne18=Detail\r\nTolmoVersionMin=1.2.0\r\nDemoPointLon=13.4\r\n'
    b'DemoPointLat=52.5\r\nDemoPointZoomOne=12\r\n[Detail]\r\nURL=http://b.example/hd/%QKEY.jpg\r\nFilename=%QKEY.jpg\r\n')
