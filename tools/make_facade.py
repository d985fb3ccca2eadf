#!/usr/bin/env python3
"""Writes assets/textures/facade.png: one window bay of a building front (3.5 m wide, 3.2 m high
per tile), white where the wall takes the building's own colour. Run from the repository root."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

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


png.write("assets/textures/facade.png", W, H, pixel)
