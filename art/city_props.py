# The city's standing things, all in assets/models/city_props.glb, each a root node at the
# origin that the city builder places by name from the level data:
#   "Durak"          stop shelter: frame, roof, glass, bench, advert panel and the sign post;
#                    the empty "HatLevhasi" marks where the line numbers are written
#   "SokakLambasi"   street lamp, the arm reaching over the road along +x; the "LambaIsigi"
#                    face is what the game lights at night
#   "IsikDirek"      signal pole; "IsikKafa" one signal head (the game hangs two on a pole,
#                    each turned to its drivers) with the lamps "Kirmizi", "Sari", "Yesil"
#   "Agac1", "Agac2" a broadleaf and a conifer, crown about 2.4 m across at scale 1
#   building pieces, 1 m wide along x (the builder stretches them to the lot), their back on the
#   building's front at z = 0, the street on -z:
#   "BinaDukkan", "BinaDukkan2"   ground-floor shops: window, sign band and an awning
#   "BinaKaide"      stone plinth with a floor band
#   "BinaVitrin"     glazed ground floor of an office block
#   "BinaKorniz"     cornice along the top of the front
#   "BinaKapi"       an entrance (not stretched)
#   "CatiKulube", "SuDeposu", "Klima"   roof clutter: stair hut, water tank, air conditioner
# Run by tools/make_models.sh:  blender -b --factory-startup --python art/city_props.py -- <root>
# Materials named like the city's own ("Direk", "Kasa", "DurakCami", "Bank", "DurakLevhasi",
# "Govde", "Yaprak", "Tas", "Cati", "ArabaCam") are swapped for the game's shared ones; "LambaIsigi" for the
# lamp's glow; the signal lamps wear "offRed", "offYellow", "offGreen". The rest keep their
# authored colours.
import bpy, math, os, sys

root = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else os.getcwd()
sys.path.insert(0, os.path.join(root, "art"))
from mesh_kit import Builder, empty, g, material  # noqa: E402

bpy.ops.wm.read_factory_settings(use_empty=True)

POLE = material("Direk", (0.3, 0.32, 0.34, 1))
HOUSING = material("Kasa", (0.25, 0.27, 0.3, 1))
GLASS = material("DurakCami", (0.6, 0.75, 0.85, 0.35))
BENCH = material("Bank", (0.45, 0.3, 0.18, 1))
BOARD = material("DurakLevhasi", (0.95, 0.85, 0.2, 1))
ADVERT = material("Reklam", (0.92, 0.92, 0.88, 1))
TRUNK = material("Govde", (0.35, 0.25, 0.16, 1))
LEAVES = material("Yaprak", (0.2, 0.42, 0.18, 1))
STONE = material("Tas", (0.75, 0.72, 0.66, 1))
ROOF = material("Cati", (0.3, 0.29, 0.3, 1))
GLOW = material("LambaIsigi", (1.0, 0.95, 0.8, 1))
# Shop glass, sign bands, doors and roof huts wear the city's own materials (car glass, stone,
# bench wood), so they add no draws.
SHOP = material("ArabaCam", (0.1, 0.12, 0.15, 1))
SIGN = STONE
AWNING1 = material("Tente1", (0.7, 0.16, 0.14, 1))
AWNING2 = material("Tente2", (0.15, 0.4, 0.3, 1))
DOOR = BENCH
HUT = STONE
DARK = material("IsikKasa", (0.12, 0.12, 0.12, 1))


def build(name, parts, parent=None, smooth=False):
    """parts: function(builder, index_of(material)) filling one object's faces."""
    mats = []

    def idx(m):
        if m not in mats:
            mats.append(m)
        return mats.index(m)

    B = Builder()
    parts(B, idx)
    return B.object(name, mats, smooth=smooth, parent=parent)


BACK, BOTTOM, TOP = (0, 0, 1), (0, -1, 0), (0, 1, 0)


def box(B, base, size, mat, skip=()):
    """A box standing on `base` (the middle of its bottom face)."""
    B.box((base[0], base[1] + size[1] / 2, base[2]), size, mat, skip)


# ---------------------------------------------------------------- stop shelter
def shelter(B, m):
    for x in (-1.95, 1.95):
        for z in (-0.75, 0.6):
            box(B, (x, 0, z), (0.08, 2.45, 0.08), m(POLE))
    # The roof slopes a little to the back, with a fascia over the front.
    box(B, (0, 2.45, -0.1), (4.3, 0.12, 1.8), m(HOUSING))
    box(B, (0, 2.4, 0.78), (4.3, 0.2, 0.06), m(BOARD))
    box(B, (0, 0.15, -0.75), (3.8, 2.2, 0.05), m(GLASS))
    box(B, (-1.95, 0.15, -0.07), (0.05, 2.2, 1.2), m(GLASS))
    # An advert panel closes the far end.
    box(B, (1.95, 0.1, -0.1), (0.12, 2.1, 1.1), m(HOUSING))
    box(B, (1.88, 0.3, -0.1), (0.02, 1.7, 0.9), m(ADVERT))
    box(B, (2.02, 0.3, -0.1), (0.02, 1.7, 0.9), m(ADVERT))
    box(B, (0, 0.42, -0.45), (3.0, 0.07, 0.45), m(BENCH))
    box(B, (0, 0.49, -0.66), (3.0, 0.35, 0.05), m(BENCH))
    for x in (-1.2, 1.2):
        box(B, (x, 0, -0.45), (0.06, 0.42, 0.4), m(POLE))
    # The stop's sign: a post at the end the buses come from, the plate across the street.
    B.cylinder((-2.8, 0, 1.7), 0.05, 0.05, 3.0, 6, m(POLE))
    box(B, (-2.8, 2.05, 1.7), (0.06, 0.85, 0.8), m(BOARD))


durak = build("Durak", shelter)
spot = empty("HatLevhasi", durak)
spot.location = g(-2.8, 2.4, 1.7)


# ---------------------------------------------------------------- street lamp
def street_lamp(B, m):
    B.cylinder((0, 0, 0), 0.2, 0.17, 0.5, 6, m(POLE))
    B.cylinder((0, 0.5, 0), 0.11, 0.07, 6.3, 6, m(POLE))
    # The arm rises from the pole and levels out over the road.
    pts = [(0.0, 6.6), (0.35, 6.82), (0.9, 6.92), (1.6, 6.9)]
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        for s in (1, -1):
            B.poly([(xa, ya - 0.05, s * 0.05), (xb, yb - 0.05, s * 0.05), (xb, yb + 0.05, s * 0.05),
                    (xa, ya + 0.05, s * 0.05)], m(POLE), (0, 0, s))
        nx, ny = -(yb - ya), xb - xa
        B.poly([(xa, ya + 0.05, -0.05), (xb, yb + 0.05, -0.05), (xb, yb + 0.05, 0.05),
                (xa, ya + 0.05, 0.05)], m(POLE), (nx, ny, 0))
    # The lantern: a shallow hood with the lit face under it.
    B.poly([(1.2, 6.95, -0.2), (2.0, 6.9, -0.2), (2.0, 6.9, 0.2), (1.2, 6.95, 0.2)], m(HOUSING), (0, 1, 0))
    for s in (1, -1):
        B.poly([(1.2, 6.95, s * 0.2), (2.0, 6.9, s * 0.2), (1.95, 6.72, s * 0.17), (1.25, 6.72, s * 0.17)],
               m(HOUSING), (0, 0, s))
    B.poly([(2.0, 6.9, -0.2), (2.0, 6.9, 0.2), (1.95, 6.72, 0.17), (1.95, 6.72, -0.17)], m(HOUSING), (1, 0, 0))
    B.poly([(1.2, 6.95, -0.2), (1.2, 6.95, 0.2), (1.25, 6.72, 0.17), (1.25, 6.72, -0.17)], m(HOUSING), (-1, 0, 0))
    B.poly([(1.25, 6.72, -0.17), (1.95, 6.72, -0.17), (1.95, 6.72, 0.17), (1.25, 6.72, 0.17)], m(GLOW), (0, -1, 0))


build("SokakLambasi", street_lamp)


# ---------------------------------------------------------------- signal pole and head
def signal_pole(B, m):
    B.cylinder((0, 0, 0), 0.16, 0.13, 0.3, 8, m(POLE))
    B.cylinder((0, 0.3, 0), 0.09, 0.08, 3.8, 8, m(POLE))


build("IsikDirek", signal_pole, smooth=True)
head = empty("IsikKafa")
head.location = g(0, 3.4, 0)


def head_box(B, m):
    box(B, (0, -0.5, 0.2), (0.36, 1.0, 0.22), m(DARK))
    # A backing board with a light rim makes the head read against the sky.
    box(B, (0, -0.62, 0.08), (0.54, 1.24, 0.02), m(HUT))
    box(B, (0, -0.58, 0.06), (0.5, 1.16, 0.02), m(DARK))
    for y in (0.3, 0.0, -0.3):
        # Visors over each lamp.
        B.poly([(-0.16, y + 0.15, 0.31), (0.16, y + 0.15, 0.31), (0.16, y + 0.13, 0.47),
                (-0.16, y + 0.13, 0.47)], m(DARK), (0, 1, 0))
        B.poly([(-0.16, y + 0.15, 0.31), (0.16, y + 0.15, 0.31), (0.16, y + 0.13, 0.47),
                (-0.16, y + 0.13, 0.47)], m(DARK), (0, -1, 0))


build("IsikKasa", head_box, parent=head)
for name, y, mat in (("Kirmizi", 0.3, material("offRed", (0.22, 0.04, 0.03, 1))),
                     ("Sari", 0.0, material("offYellow", (0.22, 0.16, 0.03, 1))),
                     ("Yesil", -0.3, material("offGreen", (0.03, 0.18, 0.08, 1)))):
    def lamp(B, m, y=y, mat=mat):
        B.disc((0, y, 0.32), 0.12, 8, m(mat), 1)
        B.cylinder((0, y, 0.31), 0.12, 0.12, 0.0, 8, m(mat), top=False)
    build(name, lamp, parent=head)


# ---------------------------------------------------------------- trees
def blob(B, centre, r, mat, squash=1.0, n=7, rings=4):
    cx, cy, cz = centre
    def p(i, j):
        a, b = 2 * math.pi * i / n, math.pi * j / rings
        return (cx + r * math.sin(b) * math.cos(a), cy + squash * r * math.cos(b), cz + r * math.sin(b) * math.sin(a))
    for j in range(rings):
        for i in range(n):
            pts = [p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)]
            if j == 0:
                pts = [pts[0], pts[2], pts[3]]
            elif j == rings - 1:
                pts = pts[:3]
            mid = [sum(q[k] for q in pts) / len(pts) - centre[k] for k in range(3)]
            B.poly(pts, mat, mid)


def broadleaf(B, m):
    B.cylinder((0, 0, 0), 0.24, 0.16, 2.9, 5, m(TRUNK), top=False)
    blob(B, (0, 3.5, 0), 1.25, m(LEAVES), 0.85)
    blob(B, (0.55, 4.2, 0.3), 0.85, m(LEAVES), 0.9, n=6, rings=3)
    blob(B, (-0.5, 4.05, -0.35), 0.8, m(LEAVES), 0.9, n=6, rings=3)


def conifer(B, m):
    B.cylinder((0, 0, 0), 0.18, 0.12, 1.4, 5, m(TRUNK), top=False)
    B.cylinder((0, 1.1, 0), 1.25, 0.0, 2.2, 7, m(LEAVES), top=False)
    B.cylinder((0, 2.4, 0), 0.95, 0.0, 2.0, 7, m(LEAVES), top=False, phase=0.4)


build("Agac1", broadleaf, smooth=True)
build("Agac2", conifer, smooth=True)


# ---------------------------------------------------------------- building pieces
def quad_x(B, x0, x1, y0, y1, z, mat, facing=-1):
    B.poly([(x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y1, z)], mat, (0, 0, facing))


def slab(B, y0, y1, z0, z1, mat, skip=(BACK,)):
    """A band across the 1 m piece from depth z0 (out on the street) to z1, y0 to y1; its back
    lies on the wall."""
    B.box((0, (y0 + y1) / 2, (z0 + z1) / 2), (1.0, y1 - y0, abs(z1 - z0)), mat, skip)


def shop(B, m):
    slab(B, 0, 0.45, -0.08, 0, m(STONE), (BACK, BOTTOM))
    quad_x(B, -0.5, 0.5, 0.45, 2.5, -0.05, m(SHOP))
    slab(B, 2.5, 3.05, -0.12, 0, m(SIGN))
    # The awning, sloping out over the pavement.
    aw = m(AWNING1)
    B.poly([(-0.5, 2.75, -0.12), (0.5, 2.75, -0.12), (0.5, 2.3, -1.3), (-0.5, 2.3, -1.3)], aw, (0, 1, -0.4))
    B.poly([(-0.5, 2.75, -0.12), (0.5, 2.75, -0.12), (0.5, 2.3, -1.3), (-0.5, 2.3, -1.3)], aw, (0, -1, 0.4))
    B.poly([(-0.5, 2.3, -1.3), (0.5, 2.3, -1.3), (0.5, 2.1, -1.3), (-0.5, 2.1, -1.3)], aw, (0, 0, -1))


def shop2(B, m):
    slab(B, 0, 0.45, -0.08, 0, m(STONE), (BACK, BOTTOM))
    quad_x(B, -0.5, 0.5, 0.45, 2.5, -0.05, m(SHOP))
    slab(B, 2.5, 3.05, -0.12, 0, m(SIGN))
    aw = m(AWNING2)
    B.poly([(-0.5, 2.75, -0.12), (0.5, 2.75, -0.12), (0.5, 2.35, -1.1), (-0.5, 2.35, -1.1)], aw, (0, 1, -0.4))
    B.poly([(-0.5, 2.75, -0.12), (0.5, 2.75, -0.12), (0.5, 2.35, -1.1), (-0.5, 2.35, -1.1)], aw, (0, -1, 0.4))
    B.poly([(-0.5, 2.35, -1.1), (0.5, 2.35, -1.1), (0.5, 2.15, -1.1), (-0.5, 2.15, -1.1)], aw, (0, 0, -1))


def plinth(B, m):
    slab(B, 0, 1.1, -0.1, 0, m(STONE), (BACK, BOTTOM))
    slab(B, 3.05, 3.25, -0.1, 0, m(STONE))


def glazed(B, m):
    slab(B, 0, 0.2, -0.06, 0, m(HOUSING), (BACK, BOTTOM))
    quad_x(B, -0.5, 0.5, 0.2, 3.0, -0.04, m(SHOP))
    slab(B, 3.0, 3.35, -0.3, 0, m(HOUSING))


def cornice(B, m):
    # A deep ledge with a sloped course under it.
    slab(B, 0.25, 0.5, -0.4, 0, m(STONE))
    B.poly([(-0.5, 0.0, 0.0), (0.5, 0.0, 0.0), (0.5, 0.25, -0.4), (-0.5, 0.25, -0.4)], m(STONE), (0, -1, -1))


def entrance(B, m):
    quad_x(B, -0.8, 0.8, 0.0, 2.5, -0.06, m(DOOR))
    box(B, (0, 2.55, -0.55), (2.0, 0.12, 1.1), m(HOUSING), (BACK,))


def hut(B, m):
    box(B, (0, 0, 0), (2.8, 2.4, 2.6), m(HUT), (BOTTOM, TOP))
    box(B, (0, 2.4, 0), (3.0, 0.12, 2.8), m(ROOF))
    quad_x(B, -0.45, 0.45, 0.0, 2.0, -1.31, m(DOOR))


def tank(B, m):
    box(B, (0, 0, 0), (1.3, 0.6, 1.3), m(POLE), (BOTTOM,))
    B.cylinder((0, 0.6, 0), 0.8, 0.8, 1.3, 6, m(HUT), top=False)
    B.cylinder((0, 1.9, 0), 0.8, 0.0, 0.35, 6, m(ROOF), top=False)


def air_con(B, m):
    box(B, (0, 0, 0), (0.9, 0.65, 0.7), m(HUT), (BOTTOM,))
    B.poly([(-0.3, 0.66, -0.25), (0.3, 0.66, -0.25), (0.3, 0.66, 0.25), (-0.3, 0.66, 0.25)], m(HOUSING), (0, 1, 0))


for name, fn in (("BinaDukkan", shop), ("BinaDukkan2", shop2), ("BinaKaide", plinth),
                 ("BinaVitrin", glazed), ("BinaKorniz", cornice), ("BinaKapi", entrance),
                 ("CatiKulube", hut), ("SuDeposu", tank), ("Klima", air_con)):
    build(name, fn)

out = os.path.join(root, "assets", "models", "city_props.glb")
bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_apply=True, export_yup=True)
print("wrote", out)
