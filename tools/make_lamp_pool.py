#!/usr/bin/env python3
"""Writes assets/textures/lamp_pool.png: the light a street lamp throws on the road, white with
its strength in alpha, brightest at texel (0, 0) and gone by 0.9 of the way to the far edges.
The pool's disc maps its centre to (0, 0) and its rim to 0.95 of the way out, mirrored into the
quadrant: the picture stays clear of the edge where a repeating sampler would wrap.
Run from the repository root."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

N = 64


def alpha(x, y):
    r = math.hypot((x + 0.5) / N, (y + 0.5) / N) / 0.9
    if r >= 1.0:
        return 0
    k = 1.0 - r * r
    return round(255 * k * k)


png.write("assets/textures/lamp_pool.png", N, N, lambda x, y: (255, 255, 255, alpha(x, y)))
