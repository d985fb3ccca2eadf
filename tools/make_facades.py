#!/usr/bin/env python3
"""Writes the building fronts the level's "facades" list names, each one window bay of a floor
(the level gives the metres a tile covers), 64 x 64 pixels:
  assets/textures/facade_office.png    glass and aluminium, a dark spandrel under each band
  assets/textures/facade_brick.png     red brick, a window with a stone sill and lintel
  assets/textures/facade_flats.png     plaster (white: the building's colour) with a balcony
  assets/textures/facade_shutters.png  plaster with a tall window between two shutters
Row 0 comes first in the file, and the renderer puts it at the bottom of each floor.
Run from the repository root."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

N = 64


def h(x, y, k=0):
    v = (x * 374761393 + y * 668265263 + k * 2246822519) & 0xFFFFFFFF
    v = ((v ^ (v >> 13)) * 1274126177) & 0xFFFFFFFF
    return (v ^ (v >> 16)) & 0xFF


def glass(x, y, x0, y0, x1, y1, base=(58, 74, 92)):
    # Sky reflected brighter towards the top and in a soft diagonal streak.
    t = (y - y0) / max(1, y1 - y0)
    streak = max(0.0, 1.0 - abs((x - x0) - (y - y0) * 0.6 - 6) / 5.0)
    return tuple(min(255, int(c + 28 * t + 38 * streak)) for c in base)


def office(x, y):
    if y < 12:  # spandrel panel
        return (64, 72, 84) if y not in (0, 11) else (170, 176, 184)
    if x < 2 or x == 32 or y in (12, 13, 63):  # mullions and transoms
        return (176, 182, 190)
    return glass(x, y, 2, 14, 63, 62, (72, 112, 142))


def brick(x, y):
    if 14 <= x < 50 and 15 <= y < 50:  # the window: white frame, cross mullion
        if x in (14, 15, 48, 49) or y in (15, 16, 48, 49) or x == 32 or y == 38:
            return (232, 230, 224)
        return glass(x, y, 16, 17, 48, 48)
    if 12 <= x < 52 and 11 <= y < 15:  # stone sill
        return (214, 208, 196) if y > 11 else (150, 146, 138)
    if 13 <= x < 51 and 50 <= y < 54:  # lintel
        return (196, 190, 178)
    course = y // 4
    if y % 4 == 3:
        return (178, 170, 158)  # mortar
    off = 5 if course % 2 else 0
    if (x + off) % 11 == 10:
        return (178, 170, 158)
    k = h((x + off) // 11, course)
    return (148 + k % 28, 66 + k % 17, 50 + k % 11)


def flats(x, y):
    # Balcony slab and railing in front of a door; a window beside it.
    if 4 <= x < 44 and y < 3:
        return (196, 196, 192) if y > 0 else (120, 120, 118)
    if 4 <= x < 44 and 3 <= y < 21:
        if y >= 19 or x in (4, 43) or x % 4 == 0:
            return (58, 60, 64)  # rail and balusters
    if 12 <= x < 36 and 3 <= y < 50:  # the balcony door
        if x in (12, 13, 34, 35) or y in (48, 49) or x == 24:
            return (236, 236, 232)
        return glass(x, y, 14, 3, 34, 48)
    if 44 <= x < 58 and 22 <= y < 50:  # the window
        if x in (44, 45, 56, 57) or y in (22, 23, 48, 49):
            return (236, 236, 232)
        return glass(x, y, 46, 24, 56, 48)
    if y >= 61:
        return (222, 222, 220)  # the band under the next floor
    return (255, 255, 255)


def shutters(x, y):
    if 22 <= x < 42 and 10 <= y < 52:  # the window
        if x in (22, 23, 40, 41) or y in (10, 11, 50, 51) or x == 31:
            return (238, 236, 230)
        return glass(x, y, 24, 12, 40, 50)
    if (13 <= x < 22 or 42 <= x < 51) and 10 <= y < 52:  # shutters, slatted
        if x in (13, 21, 42, 50) or y in (10, 51):
            return (58, 92, 66)
        return (74, 118, 84) if y % 3 else (52, 86, 60)
    if 12 <= x < 52 and 7 <= y < 10:
        return (226, 224, 218) if y > 7 else (150, 148, 144)  # sill
    if y >= 60:
        return (214, 212, 208)
    return (255, 255, 255)


def write(path, pixel):
    png.write(path, N, N, pixel)


write("assets/textures/facade_office.png", office)
write("assets/textures/facade_brick.png", brick)
write("assets/textures/facade_flats.png", flats)
write("assets/textures/facade_shutters.png", shutters)
