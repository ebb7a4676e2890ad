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
