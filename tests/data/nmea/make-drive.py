#!/usr/bin/env python3
"""Writes drive.nmea: a receiver driving north-east across midnight UTC, one epoch per
second, with RMC, GGA and GSV sentences. The first half comes from a GPS-only receiver
(GP talker), the second half from a multi-constellation one (GN fixes, GP and GL satellite
cycles). Run it from this folder: python3 make-drive.py > drive.nmea"""
import functools
import math
import sys


def sentence(body):
    checksum = functools.reduce(lambda a, c: a ^ ord(c), body, 0)
    return "$%s*%02X\r\n" % (body, checksum)


def coord(value, degree_digits, positive, negative):
    hemisphere = positive if value >= 0 else negative
    value = abs(value)
    degrees = int(value)
    minutes = (value - degrees) * 60
    return "%0*d%07.4f" % (degree_digits, degrees, minutes), hemisphere


def gsv(talker, sats):
    out = []
    messages = (len(sats) + 3) // 4
    for m in range(messages):
        fields = [talker + "GSV", str(messages), str(m + 1), "%02d" % len(sats)]
        for prn, elevation, azimuth, snr in sats[4 * m:4 * m + 4]:
            fields += ["%02d" % prn, "%02d" % elevation, "%03d" % azimuth, "%02d" % snr if snr else ""]
        out.append(sentence(",".join(fields)))
    return out


lat, lon = 48.137154, 11.575382  # start
speed_knots = 19.4384  # 10 m/s
course = 45.0
gp_sats = [(2, 40, 120, 38), (5, 12, 300, 22), (7, 65, 45, 44), (9, 30, 200, 31),
           (13, 8, 80, 0), (16, 55, 260, 40), (21, 20, 10, 27), (26, 45, 150, 35), (30, 5, 330, 18)]
gl_sats = [(66, 30, 40, 33), (67, 60, 90, 41), (74, 15, 250, 25), (81, 40, 180, 36), (82, 10, 300, 0)]
out = sys.stdout
for i in range(24):
    seconds = 23 * 3600 + 59 * 60 + 48 + i  # from 23:59:48 on 2025-12-31
    day, month, year = (31, 12, 25) if seconds < 86400 else (1, 1, 26)
    seconds %= 86400
    hhmmss = "%02d%02d%02d.00" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
    date = "%02d%02d%02d" % (day, month, year)
    talker = "GP" if i < 12 else "GN"
    la, ns = coord(lat, 2, "N", "S")
    lo, ew = coord(lon, 3, "E", "W")
    altitude = 520.0 + i * 0.5
    out.write(sentence("%sRMC,%s,A,%s,%s,%s,%s,%.3f,%.1f,%s,,,A" % (talker, hhmmss, la, ns, lo, ew, speed_knots, course, date)))
    out.write(sentence("%sGGA,%s,%s,%s,%s,%s,1,%02d,0.9,%.1f,M,47.3,M,," % (talker, hhmmss, la, ns, lo, ew, 8, altitude)))
    for s in gsv("GP", gp_sats):
        out.write(s)
    if talker == "GN":
        for s in gsv("GL", gl_sats):
            out.write(s)
    # 10 m/s north-east
    lat += 10 * math.cos(math.radians(course)) / 111132.0
    lon += 10 * math.sin(math.radians(course)) / (111320.0 * math.cos(math.radians(lat)))
