#!/usr/bin/env python3
"""Writes assets/textures/lamp_pool.png: the light a street lamp throws on the road, white with
its strength in alpha, brightest at texel (0, 0) and gone by 0.9 of the way to the far edges.
The pool's disc maps its centre to (0, 0) and its rim to 0.95 of the way out, mirrored into the
quadrant: the picture stays clear of the edge where a repeating sampler would wrap.
Run from the repository root."""
import math
import struct
import zlib

N = 64


def alpha(x, y):
    r = math.hypot((x + 0.5) / N, (y + 0.5) / N) / 0.9
    if r >= 1.0:
        return 0
    k = 1.0 - r * r
    return round(255 * k * k)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\0" + bytes(c for x in range(N) for c in (255, 255, 255, alpha(x, y))) for y in range(N))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open("assets/textures/lamp_pool.png", "wb") as f:
    f.write(png)
