"""Small lossless PNG writer for the texture scripts: each row gets the filter that packs best,
and a picture of at most 256 colours is stored as a palette, so the page's asset pack stays
small. Pixels are tuples of 2 (grey, alpha), 3 (RGB) or 4 (RGBA) bytes, row 0 first."""
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filtered(rows, bpp):
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        cands = []
        for kind in range(5):
            f = bytearray(len(row))
            for i, v in enumerate(row):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                pred = (0, a, b, (a + b) // 2, _paeth(a, b, c))[kind]
                f[i] = (v - pred) & 0xFF
            cands.append((sum(x if x < 128 else 256 - x for x in f), kind, f))
        _, kind, f = min(cands)
        out.append(kind)
        out += f
        prev = row
    return bytes(out)


def _encode(width, height, px):
    """Every lossless form that fits: palette, grey (with alpha), true colour (with alpha)."""
    n = len(px[0][0])
    forms = []
    colours = sorted({p for row in px for p in row})
    if len(colours) <= 256 and n in (3, 4):
        index = {c: i for i, c in enumerate(colours)}
        extra = _chunk(b"PLTE", b"".join(bytes(c[:3]) for c in colours))
        if n == 4:
            extra += _chunk(b"tRNS", bytes(c[3] for c in colours))
        forms.append((3, extra, _filtered([bytes(index[p] for p in row) for row in px], 1)))
    grey = n in (3, 4) and all(p[0] == p[1] == p[2] for row in px for p in row)
    if grey and n == 4:
        forms.append((4, b"", _filtered([bytes(v for p in row for v in (p[0], p[3])) for row in px], 2)))
    elif grey:
        forms.append((0, b"", _filtered([bytes(p[0] for p in row) for row in px], 1)))
    forms.append(({2: 4, 3: 2, 4: 6}[n], b"",
                  _filtered([bytes(v for p in row for v in p) for row in px], n)))
    best = None
    for kind, extra, data in forms:
        png = (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)) +
               extra + _chunk(b"IDAT", zlib.compress(data, 9)) + _chunk(b"IEND", b""))
        if best is None or len(png) < len(best):
            best = png
    return best


def write(path, width, height, pixel):
    """Writes `pixel(x, y)` for the whole picture to `path`, in its smallest lossless form."""
    px = [[tuple(pixel(x, y)) for x in range(width)] for y in range(height)]
    with open(path, "wb") as f:
        f.write(_encode(width, height, px))
