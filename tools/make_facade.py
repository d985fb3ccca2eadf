#!/usr/bin/env python3
"""Writes assets/textures/facade.png: one window bay of a building front (3.5 m wide, 3.2 m high
per tile), white where the wall takes the building's own colour. Run from the repository root."""
import struct
import zlib

W = H = 64


def pixel(x, y):
    # Row 0 comes first in the file, and the renderer puts it at the bottom of each floor.
    if y >= 60:  # a thin ledge under the next floor
        return (215, 215, 215)
    if 14 <= x < 50 and 10 <= y < 48:
        if x in (14, 49) or y in (10, 47) or x == 32:
            return (235, 235, 235)  # frame and mullion
        shade = 70 + (y - 10) // 2  # a little sky reflection towards the top
        return (shade - 10, shade, shade + 18)
    return (255, 255, 255)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open("assets/textures/facade.png", "wb") as f:
    f.write(png)
