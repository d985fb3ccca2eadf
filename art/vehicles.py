# The traffic's vehicles, one .glb each in assets/models/: small car, taxi, van and minibus,
# sized like the boxes content/traffic.cpp gives them for physics and queueing.
# Run by tools/make_models.sh inside the modelling program, headless:
#   blender -b --factory-startup --python art/vehicles.py -- <repo root>
#
# Geometry is written in game coordinates (x to the right, y up, z forward, metres), mapped to
# the modelling program's axes by g() as in art/bus_bodies.py.
#
# Node names the game relies on: "Govde" (the body), "TekerSolOn", "TekerSagOn", "TekerSolArka",
# "TekerSagArka" (wheels, origin on the axle so they can turn about x), and four lamp groups
# whose every mesh the game lights by swapping its material: "FrenLight" (brake lamps),
# "OnFar" (headlamps), "SolSinyal" and "SagSinyal" (indicators, front and rear). The taxi adds
# "TaksiLambasi", its roof sign. Materials the game swaps for its shared ones: "AracBoya" (the
# paint it recolours per vehicle), "AracCam", "Lastik", "Tampon", "TaksiLamba" and the dark lamp
# materials "frenlightOff", "headLightOff", "lrsignalOff". "Jant" and "Izgara" keep their
# authored colours.
import bpy, math, os, sys

root = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else os.getcwd()
sys.path.insert(0, os.path.join(root, "art"))
from mesh_kit import Builder, empty, g, material  # noqa: E402

out_dir = os.path.join(root, "assets", "models")


PAINT, GLASS, TRIM, BUMPER, GRILLE = range(5)


def lerp(a, b, t):
    return a + (b - a) * t


def build(kind):
    """kind: dict with length, width, stations (front to back), axles, wheel radius, extras."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    M = [material("AracBoya", (0.8, 0.8, 0.8, 1)), material("AracCam", (0.12, 0.15, 0.2, 1)),
         material("Izgara", (0.09, 0.09, 0.1, 1)), material("Tampon", (0.2, 0.2, 0.21, 1)),
         material("Jant", (0.62, 0.63, 0.66, 1))]
    y0 = kind["sill"]
    r = kind["wheel"]
    arch_r = r + 0.06
    arch_top = r + arch_r + 0.02
    arches = [(az - arch_r, az + arch_r) for az in kind["axles"]]
    st = kind["stations"]  # (z, half width, belt, roof, roof half width, side mat, top mat)

    def at(z):
        for a, b in zip(st, st[1:]):
            if b[0] <= z <= a[0]:
                t = 0.0 if a[0] == b[0] else (a[0] - z) / (a[0] - b[0])
                return [lerp(a[i], b[i], t) for i in range(1, 5)], a[5], a[6]
        raise ValueError(z)

    def ring(z, base):
        (hw, yb, yr, rx), _, _ = at(z)
        gx = hw - 0.05
        rx = min(rx, gx)
        # Half cross-section from the sill up to the roof's middle: (x, y).
        return [(hw - 0.05, base), (hw, base + 0.12), (hw, yb - 0.12), (hw - 0.02, yb),
                (gx, yb + 0.02), (rx, max(yb + 0.02, yr - 0.05)), (max(0.0, rx - 0.07), yr), (0.0, yr)]

    seg_mat = lambda side, top: [TRIM, PAINT, PAINT, PAINT, side, PAINT, top]

    cuts = sorted({s[0] for s in st} | {e for a in arches for e in a if st[-1][0] < e < st[0][0]},
                  reverse=True)
    B = Builder()
    mid_y = (y0 + max(s[3] for s in st)) / 2
    spans = []
    for za, zb in zip(cuts, cuts[1:]):
        zm = (za + zb) / 2
        base = arch_top if any(a0 < zm < a1 for a0, a1 in arches) else y0
        _, side, top = at(zm)
        spans.append((za, zb, base, seg_mat(side, top)))
    for za, zb, base, mats in spans:
        A, C = ring(za, base), ring(zb, base)
        for s in (1, -1):
            for k in range(len(A) - 1):
                pts = [(s * A[k][0], A[k][1], za), (s * C[k][0], C[k][1], zb),
                       (s * C[k + 1][0], C[k + 1][1], zb), (s * A[k + 1][0], A[k + 1][1], za)]
                # Away from the body's middle: out to the side, up, and forward or back at
                # the ends (a windscreen leans forward even where it starts below mid height).
                mx = s * (A[k][0] + A[k + 1][0] + 0.001)
                B.poly(pts, mats[k], (mx, (A[k][1] + A[k + 1][1]) / 2 - mid_y + 0.2, 0.3 * (za + zb)))
        # The underside; in a wheel arch, the top of the well.
        B.poly([(-A[0][0], base, za), (A[0][0], base, za), (C[0][0], base, zb), (-C[0][0], base, zb)],
               TRIM, (0, -1, 0))
    # Where the sill steps up into an arch and down again: the arch's end walls.
    for (za, zb, b0, _), (_, _, b1, _) in zip(spans, spans[1:]):
        if abs(b0 - b1) > 1e-3:
            (hw, _, _, _), _, _ = at(zb)
            x = hw - 0.05
            facing = -1 if b1 > b0 else 1
            B.poly([(-x, b0, zb), (x, b0, zb), (x, b1, zb), (-x, b1, zb)], TRIM, (0, 0, facing))

    # End caps: the ring closed left to right, fanned from its middle.
    def cap(z, base, facing):
        half = ring(z, base)
        loop = [(x, y) for x, y in half] + [(-x, y) for x, y in reversed(half[:-1])]
        c = (0.0, sum(y for _, y in loop) / len(loop), z)
        for (xa, ya), (xb, yb) in zip(loop, loop[1:] + loop[:1]):
            B.poly([c, (xa, ya, z), (xb, yb, z)], PAINT, (0, 0, facing))

    front, rear = st[0][0], st[-1][0]
    cap(front, spans[0][2], 1)
    cap(rear, spans[-1][2], -1)

    (fhw, fyb, _, _), _, _ = at(front)
    (rhw, ryb, _, _), _, _ = at(rear)
    # Bumpers, grille and the rear's dark lamp band.
    B.box((0, y0 + 0.1, front + 0.04), (2 * fhw + 0.04, 0.2, 0.12), BUMPER)
    B.box((0, y0 + 0.1, rear - 0.04), (2 * rhw + 0.04, 0.2, 0.12), BUMPER)
    B.poly([(-fhw + 0.42, y0 + 0.25, front + 0.01), (fhw - 0.42, y0 + 0.25, front + 0.01),
            (fhw - 0.42, fyb - 0.12, front + 0.01), (-fhw + 0.42, fyb - 0.12, front + 0.01)],
           TRIM, (0, 0, 1))
    if kind.get("rear_glass"):
        yg0, yg1 = kind["rear_glass"]
        B.poly([(-rhw + 0.2, yg0, rear - 0.01), (rhw - 0.2, yg0, rear - 0.01),
                (rhw - 0.26, yg1, rear - 0.01), (-rhw + 0.26, yg1, rear - 0.01)], GLASS, (0, 0, -1))
    B.object("Govde", M)

    # Wheels: one mesh shared by the four nodes, the axle along x.
    wheel = Builder()
    n, w = 10, 0.22
    for i in range(n):
        a0, a1 = 2 * math.pi * i / n, 2 * math.pi * (i + 1) / n
        p = lambda a, x: (x, r * math.sin(a), r * math.cos(a))
        q = lambda a, x, k: (x, k * r * math.sin(a), k * r * math.cos(a))
        mid = (a0 + a1) / 2
        wheel.poly([p(a0, -w / 2), p(a1, -w / 2), p(a1, w / 2), p(a0, w / 2)], 0,
                   (0, math.sin(mid), math.cos(mid)))
        # Only the outer face is closed: the inner one faces the body. Left wheels are the same
        # mesh turned round.
        wheel.poly([(w / 2, 0, 0), q(a0, w / 2, 1), q(a1, w / 2, 1)], 0, (1, 0, 0))
        wheel.poly([(w / 2 + 0.005, 0, 0), q(a0, w / 2 + 0.005, 0.62), q(a1, w / 2 + 0.005, 0.62)],
                   1, (1, 0, 0))
    tyre = [material("Lastik", (0.06, 0.06, 0.06, 1)), M[4]]
    wheel_mesh = None
    hw_axle = kind["width"] / 2 - 0.13
    for zi, az in enumerate(kind["axles"]):
        for side, sname in ((-1, "Sol"), (1, "Sag")):
            name = "Teker" + sname + ("On" if zi == 0 else "Arka")
            if wheel_mesh is None:
                wheel_mesh = wheel.object("Teker", tyre).data
                bpy.data.objects.remove(bpy.data.objects["Teker"])
            obj = bpy.data.objects.new(name, wheel_mesh)
            obj.location = g(side * hw_axle, r, az)
            if side < 0:
                obj.rotation_euler = (0, 0, math.pi)  # half a turn about the game's y
            bpy.context.scene.collection.objects.link(obj)

    # Lamps: thin slabs proud of the caps, each its own node so the game can light each group;
    # a left lamp and its right twin share a mesh, so they draw together.
    shared = {}

    def lamp(name, parent, mat, c, size):
        key = (mat.name, size)
        if key not in shared:
            L = Builder()
            L.box((0, 0, 0), size, 0)
            shared[key] = L.object(name, [mat], smooth=False).data
            bpy.data.objects.remove(bpy.data.objects[name])
        obj = bpy.data.objects.new(name, shared[key])
        obj.location = g(*c)
        obj.parent = parent
        bpy.context.scene.collection.objects.link(obj)

    head = material("headLightOff", (0.75, 0.75, 0.72, 1))
    brake = material("frenlightOff", (0.35, 0.03, 0.03, 1))
    signal = material("lrsignalOff", (0.45, 0.22, 0.02, 1))
    hy = kind.get("head_y", fyb - 0.2)
    by = kind.get("brake_y", ryb - 0.2)
    far, fren = empty("OnFar"), empty("FrenLight")
    sol, sag = empty("SolSinyal"), empty("SagSinyal")
    for s, nm in ((-1, "Sol"), (1, "Sag")):
        lamp("Far" + nm, far, head, (s * (fhw - 0.26), hy, front + 0.015), (0.3, 0.13, 0.04))
        lamp("Stop" + nm, fren, brake, (s * (rhw - 0.2), by, rear - 0.015), (0.24, 0.16, 0.04))
        grp = sol if s < 0 else sag
        lamp(nm + "On", grp, signal, (s * (fhw - 0.07), hy, front + 0.012), (0.1, 0.1, 0.04))
        lamp(nm + "Arka", grp, signal, (s * (rhw - 0.2), by + 0.13, rear - 0.012), (0.24, 0.07, 0.04))

    if kind.get("sign"):
        S = Builder()
        z = kind["sign"]
        S.box((0, kind["roof"] + 0.1, z), (0.72, 0.18, 0.26), 0)
        S.object("TaksiLambasi", [material("TaksiLamba", (0.95, 0.9, 0.6, 1))], smooth=False)

    path = os.path.join(out_dir, kind["file"])
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_apply=True, export_yup=True)
    print("wrote", path)


G, P = GLASS, PAINT
# Stations front to back: z, half width, belt height, roof height, roof half width, the side's
# material and the top's material on the span behind the station. Belt and roof equal: no cabin
# (bonnet, boot); a GLASS top on a span is a windscreen or a rear window.
KINDS = [
    dict(file="kucuk_araba.glb", length=3.9, width=1.7, sill=0.3, wheel=0.3, axles=[1.22, -1.25],
         roof=1.45, rear_glass=None,
         stations=[(1.95, 0.76, 0.7, 0.7, 0.6, P, P), (1.8, 0.84, 0.8, 0.8, 0.7, P, P),
                   (0.85, 0.85, 0.86, 0.86, 0.75, P, G), (0.05, 0.85, 0.88, 1.45, 0.66, G, P),
                   (-0.4, 0.85, 0.89, 1.45, 0.66, P, P), (-0.5, 0.85, 0.89, 1.45, 0.66, G, P),
                   (-1.15, 0.85, 0.9, 1.42, 0.66, P, G), (-1.75, 0.84, 0.92, 1.0, 0.7, P, P),
                   (-1.95, 0.8, 0.9, 0.9, 0.66, P, P)]),
    dict(file="taksi.glb", length=4.5, width=1.8, sill=0.3, wheel=0.31, axles=[1.42, -1.38],
         roof=1.47, sign=-0.35, rear_glass=None,
         stations=[(2.25, 0.82, 0.72, 0.72, 0.65, P, P), (2.08, 0.89, 0.82, 0.82, 0.75, P, P),
                   (1.0, 0.9, 0.88, 0.88, 0.78, P, G), (0.2, 0.9, 0.9, 1.47, 0.7, G, P),
                   (-0.3, 0.9, 0.9, 1.47, 0.7, P, P), (-0.4, 0.9, 0.9, 1.47, 0.7, G, P),
                   (-1.05, 0.9, 0.91, 1.45, 0.7, P, G), (-1.7, 0.89, 0.93, 0.95, 0.78, P, P),
                   (-2.25, 0.86, 0.92, 0.92, 0.75, P, P)]),
    dict(file="kamyonet.glb", length=5.0, width=1.95, sill=0.34, wheel=0.34, axles=[1.7, -1.65],
         roof=2.15, rear_glass=(1.3, 1.8),
         stations=[(2.5, 0.9, 0.9, 0.9, 0.8, P, P), (2.3, 0.97, 0.98, 0.98, 0.88, P, P),
                   (1.85, 0.97, 1.05, 1.05, 0.9, P, G), (1.15, 0.97, 1.08, 2.1, 0.88, G, P),
                   (0.55, 0.97, 1.08, 2.15, 0.88, P, P), (-2.5, 0.97, 1.1, 2.15, 0.88, P, P)]),
    dict(file="minibus.glb", length=6.4, width=2.05, sill=0.36, wheel=0.36, axles=[2.15, -1.95],
         roof=2.4, rear_glass=(1.25, 2.05),
         stations=[(3.2, 0.95, 0.92, 0.92, 0.85, P, P), (3.02, 1.02, 1.0, 1.0, 0.92, P, P),
                   (2.6, 1.02, 1.08, 1.08, 0.95, P, G), (1.9, 1.02, 1.1, 2.35, 0.92, G, P),
                   (1.6, 1.02, 1.1, 2.4, 0.92, P, P), (1.45, 1.02, 1.1, 2.4, 0.92, G, P),
                   (0.1, 1.02, 1.1, 2.4, 0.92, P, P), (-0.05, 1.02, 1.1, 2.4, 0.92, G, P),
                   (-1.5, 1.02, 1.1, 2.4, 0.92, P, P), (-1.65, 1.02, 1.1, 2.4, 0.92, G, P),
                   (-3.0, 1.02, 1.1, 2.4, 0.92, P, P), (-3.2, 1.0, 1.1, 2.36, 0.9, P, P)]),
]

os.makedirs(out_dir, exist_ok=True)
for k in KINDS:
    build(k)
