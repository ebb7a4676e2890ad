#!/usr/bin/env python3
"""Writes resources/ProximitySound.wav: the built-in alert, a short two-tone chime.

Two bell-like notes (E6 then C6), each with a soft attack, an exponential decay and a quiet
octave overtone, as 16-bit mono PCM at 22050 Hz. Run from the source tree:
    python3 tools/make-chime/make-chime.py
"""
import math
import os
import struct
import sys

RATE = 22050
NOTES = [(1318.51, 0.0, 0.30), (1046.50, 0.16, 0.42)]  # frequency Hz, start s, length s
LENGTH = 0.60
PEAK = 0.45  # of full scale: an alert, not a blast


def samples():
    count = int(RATE * LENGTH)
    out = []
    for i in range(count):
        t = i / RATE
        v = 0.0
        for freq, start, length in NOTES:
            u = t - start
            if u < 0 or u > length:
                continue
            attack = min(1.0, u / 0.005)
            tail = min(1.0, (length - u) / 0.02)  # fade the last 20 ms so nothing clicks
            env = attack * tail * math.exp(-u * 7.0)
            v += env * (math.sin(2 * math.pi * freq * u)
                        + 0.25 * math.sin(2 * math.pi * 2 * freq * u))
        out.append(max(-32767, min(32767, int(round(v * PEAK / 1.25 * 32767)))))
    return out


def wave(data):
    pcm = struct.pack('<%dh' % len(data), *data)
    fmt = struct.pack('<HHIIHH', 1, 1, RATE, RATE * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt \
        + b'data' + struct.pack('<I', len(pcm)) + pcm
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'resources', 'ProximitySound.wav')
    with open(path, 'wb') as f:
        f.write(wave(samples()))


if __name__ == '__main__':
    main()
