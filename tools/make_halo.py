#!/usr/bin/env python3
"""Writes assets/textures/halo.png: the soft glow round a lit lamp, white with its strength in
alpha: a small bright core and a wide faint skirt that is gone before the square's edge, so the
square never shows. Run from the repository root."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

N = 64


def alpha(x, y):
    r = math.hypot((x + 0.5) / N - 0.5, (y + 0.5) / N - 0.5) / 0.48
    if r >= 1.0:
        return 0
    skirt = (1.0 - r) ** 2.2
    core = math.exp(-(r / 0.16) ** 2)
    return round(255 * min(1.0, 0.7 * skirt + 0.7 * core))


png.write("assets/textures/halo.png", N, N, lambda x, y: (255, 255, 255, alpha(x, y)))
