# Body shells of the six buses, one .glb each in assets/models/, sized from assets/buses.json.
# Run by tools/make_models.sh inside the modelling program, headless:
#   blender -b --factory-startup --python art/bus_bodies.py -- <repo root>
#
# Geometry is written in game coordinates (x to the right, y up, z forward, metres) and mapped
# to the modelling program's axes by g(); the exporter then turns that into the file's axes and
# the game's loader back into game coordinates.
#
# Node names the game relies on: "Kasa" (the whole shell; for the articulated bus a group of
# "KasaOn" and "KasaArka", split at the empty "Mafsal"). Material names the game swaps for its
# shared ones: "BusRenk" (paint the setup recolours), "YanCam" (side glass), "Trim". Other
# materials (stripes, skirts) are each bus's own livery and keep their authored colours.
import bpy, json, math, os, sys

root = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else os.getcwd()
buses = json.load(open(os.path.join(root, "assets", "buses.json")))["buses"]
out_dir = os.path.join(root, "assets", "models")

FLOOR = 0.4     # content::kFloorHeight
BELT = 1.15     # window band foot, as content/bus.cpp
DOOR_HALF = 0.56
BELLOWS = 0.8    # gap between the articulated bus's shells, as content/bus_sections.cpp

# Per bus: livery stripe, skirt, roof pod (length, height or 0), front rake of the roof cap,
# window band style.
LOOKS = [
    dict(stripe=(0.95, 0.55, 0.05, 1), skirt=(0.2, 0.2, 0.22, 1), pod=(1.6, 0.22), corner=0.32),
    dict(stripe=(0.05, 0.45, 0.85, 1), skirt=(0.15, 0.3, 0.6, 1), pod=(2.2, 0.25), corner=0.22),
    dict(stripe=(0.8, 0.1, 0.12, 1), skirt=(0.25, 0.25, 0.27, 1), pod=(2.6, 0.25), corner=0.18),
    dict(stripe=(0.1, 0.75, 0.35, 1), skirt=(0.1, 0.45, 0.25, 1), pod=(6.0, 0.3), corner=0.2),
    dict(stripe=(0.95, 0.8, 0.1, 1), skirt=(0.3, 0.3, 0.32, 1), pod=(2.4, 0.25), corner=0.18),
    dict(stripe=(0.55, 0.55, 0.6, 1), skirt=(0.12, 0.12, 0.14, 1), pod=(0.0, 0.0), corner=0.28),
]


def g(x, y, z):
    return (-x, -z, y)


def material(name, rgba, blend=False):
    m = bpy.data.materials.get(name) or bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = rgba
    bsdf.inputs["Roughness"].default_value = 0.4
    if blend:
        bsdf.inputs["Alpha"].default_value = rgba[3]
        m.blend_method = "BLEND"
    return m


class Builder:
    def __init__(self):
        self.verts, self.faces, self.mats = [], [], []

    def quad(self, pts, mat, out):
        # Wind so that the game-space cross product points along `out` (away from the body);
        # g() mirrors, so the written order is the reverse of that.
        a, b, c = pts[0], pts[1], pts[2]
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        if sum(n[i] * out[i] for i in range(3)) < 0:
            pts = pts[::-1]
        base = len(self.verts)
        self.verts.extend(g(*p) for p in pts)
        self.faces.append(tuple(range(base + len(pts) - 1, base - 1, -1)))
        self.mats.append(mat)

    def object(self, name, mat_list, parent=None):
        mesh = bpy.data.meshes.new(name)
        mesh.from_pydata(self.verts, [], self.faces)
        for m in mat_list:
            mesh.materials.append(m)
        for poly, mi in zip(mesh.polygons, self.mats):
            poly.material_index = mi
            poly.use_smooth = True
        mesh.use_auto_smooth = True
        mesh.auto_smooth_angle = math.radians(40)
        mesh.validate()
        obj = bpy.data.objects.new(name, mesh)
        bpy.context.scene.collection.objects.link(obj)
        if parent:
            obj.parent = parent
        # Merge the quads' corners so smooth shading runs across them.
        bpy.context.view_layer.objects.active = obj
        obj.select_set(True)
        bpy.ops.object.mode_set(mode="EDIT")
        bpy.ops.mesh.select_all(action="SELECT")
        bpy.ops.mesh.remove_doubles(threshold=0.0005)
        bpy.ops.object.mode_set(mode="OBJECT")
        obj.select_set(False)
        return obj


def build_bus(index, b):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    look = LOOKS[index]
    width, height, length = b["size"]
    hw, front, rear = width / 2, length / 2, -length / 2
    roof = height - 0.3
    r_wheel = b["wheel"]["radius"]
    arch_r = r_wheel + 0.07
    arch_top = r_wheel + arch_r + 0.02
    corner = look["corner"]

    M = [material("BusRenk", (0.85, 0.85, 0.85, 1)), material("YanCam", (0.05, 0.07, 0.1, 0.8), True),
         material("Trim", (0.12, 0.12, 0.13, 1)), material("Serit%d" % index, look["stripe"]),
         material("Etek%d" % index, look["skirt"])]
    PAINT, GLASS, TRIM, STRIPE, SKIRT = range(5)

    # Half cross-section, bottom to roof centre: (x, y, material of the segment above it).
    y0 = FLOOR - 0.08
    prof = [(hw - 0.05, y0, SKIRT), (hw, y0 + 0.1, PAINT), (hw, arch_top, PAINT),
            (hw, BELT - 0.08, STRIPE), (hw, BELT, TRIM)]
    prof += [(hw - 0.01, BELT + 0.04, GLASS), (hw - 0.04, roof - 0.04, PAINT), (hw - 0.05, roof, PAINT)]
    rr = 0.28  # roof edge radius
    for k in range(1, 5):
        a = k * math.pi / 2 / 4
        prof.append((hw - 0.05 - rr + rr * math.cos(a), roof + rr * math.sin(a) * (height - roof) / rr, PAINT))
    prof.append((0.0, height, PAINT))
    arch_level = 2  # profile points at or below this index are cut by wheel arches

    # Door openings (kerb side, as content/bus.cpp places them) and arch spans along z.
    axles = [a["z"] for a in b["axles"]]
    doors = [front - 0.8] + [(axles[i] + axles[i + 1]) / 2 - 0.3 for i in range(len(axles) - 1)]
    door_spans = [(z - DOOR_HALF, z + DOOR_HALF) for z in doors]
    arch_spans = [(z - arch_r, z + arch_r) for z in axles]

    # Rings along z: plan corners rounded at both ends, plus every opening edge.
    zs = set()
    n_corner = 4
    for k in range(n_corner + 1):
        t = k / n_corner
        zs.add(round(front - corner * (1 - math.sin(t * math.pi / 2)), 4))
        zs.add(round(rear + corner * (1 - math.sin(t * math.pi / 2)), 4))
    for s0, s1 in door_spans + arch_spans:
        zs.update((round(s0, 4), round(s1, 4)))
    zs = sorted(z for z in zs if rear <= z <= front)

    def inset(z):  # how far the plan corner pulls the side in at z
        d = min(z - rear, front - z)
        if d >= corner:
            return 0.0
        return corner - math.sqrt(max(0.0, corner * corner - (corner - d) ** 2))

    def inside(z0, z1, spans):
        return any(s0 - 1e-4 <= z0 and z1 <= s1 + 1e-4 for s0, s1 in spans)

    # The articulated bus bends at its turntable, a metre behind the driven axle, as
    # content/bus_sections.cpp hinges it; the bellows fill the gap between the two shells.
    split = axles[1] - 1.0 if len(axles) == 3 else None
    front_end, rear_start = (split + BELLOWS / 2, split - BELLOWS / 2) if split is not None else (None, None)
    builders = {"front": Builder(), "rear": Builder()} if split is not None else {"front": Builder()}

    def pick(z0, z1):
        mid = (z0 + z1) / 2
        if split is None or mid >= front_end:
            return builders["front"]
        if mid <= rear_start:
            return builders["rear"]
        return None  # in the bellows' gap

    if split is not None:
        zs = sorted(set(zs) | {round(front_end, 4), round(rear_start, 4)})

    for z0, z1 in zip(zs, zs[1:]):
        B = pick(z0, z1)
        if B is None:
            continue
        i0, i1 = inset(z0), inset(z1)
        for side in (1, -1):
            for k in range(len(prof) - 1):
                (xa, ya, m), (xb, yb, _) = prof[k], prof[k + 1]
                if k < arch_level and inside(z0, z1, arch_spans):
                    continue
                if side == 1 and k < 5 and inside(z0, z1, door_spans):
                    continue  # doors: the leaves (and their glass) fill the opening
                def sx(x, i):
                    return side * max(0.0, x - i) if x > 0 else 0.0
                pts = [(sx(xa, i0), ya, z0), (sx(xa, i1), ya, z1), (sx(xb, i1), yb, z1), (sx(xb, i0), yb, z0)]
                if side == -1:
                    pts.reverse()
                mid_y = (FLOOR + height) / 2
                B.quad(pts, m, (side * (xa + xb), (ya + yb) / 2 - mid_y, 0))

    # Arch panels: from the arch's half circle up to the arch-top level, with a dark liner.
    for az in axles:
        B = pick(az, az)
        n = 10
        for side in (1, -1):
            x = side * hw
            for k in range(n):
                ta, tb = math.pi * k / n, math.pi * (k + 1) / n
                za, ya = az + arch_r * math.cos(ta), r_wheel + arch_r * math.sin(ta)
                zb, yb = az + arch_r * math.cos(tb), r_wheel + arch_r * math.sin(tb)
                yt = arch_top
                if ya < y0 + 0.1 and yb < y0 + 0.1:
                    pass
                pts = [(x, max(ya, y0), za), (x, yt, za), (x, yt, zb), (x, max(yb, y0), zb)]
                if side == -1:
                    pts.reverse()
                B.quad(pts, PAINT, (side, 0, 0))
                liner = [(x, ya, za), (x, yb, zb), (x - side * 0.35, yb, zb), (x - side * 0.35, ya, za)]
                if side == -1:
                    liner.reverse()
                B.quad(liner, TRIM, (0, r_wheel - (ya + yb) / 2, az - (za + zb) / 2))

    # End caps join the ring's left and right halves level by level; the front leaves the window
    # band open for the windscreen panes, the rear glazes it.
    def cap(z, facing, B):
        i = inset(z)
        for k in range(len(prof) - 1):
            (xa, ya, m), (xb, yb, _) = prof[k], prof[k + 1]
            if facing > 0 and m == GLASS:
                continue
            xa2, xb2 = max(0.0, xa - i), max(0.0, xb - i)
            pts = [(-xa2, ya, z), (xa2, ya, z), (xb2, yb, z), (-xb2, yb, z)]
            if facing > 0:
                pts.reverse()
            if xa2 == 0 and xb2 == 0:
                continue
            B.quad(pts, GLASS if m == GLASS else (TRIM if m == TRIM else (m if m != SKIRT else TRIM)), (0, 0, facing))

    cap(front, 1, builders["front"])
    cap(rear, -1, builders["rear" if split is not None else "front"])

    # Roof pod (air conditioning or batteries): a low block on the roof, a little back.
    pod_len, pod_h = look["pod"]
    if pod_len > 0:
        B = builders["front"]
        pw, pz = width * 0.35, front - 3.0 - pod_len / 2
        y_a, y_b = height - 0.02, height + pod_h
        za, zb = pz - pod_len / 2, pz + pod_len / 2
        B.quad([(-pw, y_b, za), (-pw, y_b, zb), (pw, y_b, zb), (pw, y_b, za)], PAINT, (0, 1, 0))
        for s in (1, -1):
            pts = [(s * pw, y_a, za), (s * pw, y_b, za), (s * pw, y_b, zb), (s * pw, y_a, zb)]
            B.quad(pts, PAINT, (s, 0, 0))
        B.quad([(-pw, y_a, zb), (pw, y_a, zb), (pw, y_b, zb), (-pw, y_b, zb)], PAINT, (0, 0, 1))
        B.quad([(-pw, y_a, za), (pw, y_a, za), (pw, y_b, za), (-pw, y_b, za)], PAINT, (0, 0, -1))

    if split is None:
        builders["front"].object("Kasa", M)
    else:
        group = bpy.data.objects.new("Kasa", None)
        bpy.context.scene.collection.objects.link(group)
        builders["front"].object("KasaOn", M, group)
        builders["rear"].object("KasaArka", M, group)
        hinge = bpy.data.objects.new("Mafsal", None)
        hinge.location = g(0, FLOOR, split)
        bpy.context.scene.collection.objects.link(hinge)

    path = os.path.join(out_dir, "bus%d.glb" % index)
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_apply=True,
                              export_yup=True)
    print("wrote", path)


os.makedirs(out_dir, exist_ok=True)
for i, b in enumerate(buses):
    build_bus(i, b)
