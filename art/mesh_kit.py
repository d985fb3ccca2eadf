# Shared by the model scripts in art/: game-space geometry written into the modelling
# program's scene. Game coordinates are x to the right, y up, z forward, metres; g() maps them
# to the program's axes, and the exporter and the game's loader map them back.
import bpy, math


def g(x, y, z):
    return (-x, -z, y)


def material(name, rgba):
    m = bpy.data.materials.get(name) or bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = rgba
    bsdf.inputs["Roughness"].default_value = 0.45
    return m


class Builder:
    """Faces in game coordinates, each with a material index, wound to face `out`."""

    def __init__(self):
        self.verts, self.faces, self.mats = [], [], []

    def poly(self, pts, mat, out):
        # Newell's normal copes with the odd collapsed corner of a lofted quad.
        n = [0.0, 0.0, 0.0]
        for i in range(len(pts)):
            a, b = pts[i], pts[(i + 1) % len(pts)]
            n[0] += (a[1] - b[1]) * (a[2] + b[2])
            n[1] += (a[2] - b[2]) * (a[0] + b[0])
            n[2] += (a[0] - b[0]) * (a[1] + b[1])
        if sum(v * v for v in n) < 1e-10:
            return  # no area: a span where the glass band has shrunk away
        if sum(n[i] * out[i] for i in range(3)) < 0:
            pts = pts[::-1]
        base = len(self.verts)
        self.verts.extend(g(*p) for p in pts)
        # g() mirrors, so the written order is the reverse of the game-space one.
        self.faces.append(tuple(range(base + len(pts) - 1, base - 1, -1)))
        self.mats.append(mat)

    def box(self, c, size, mat, skip=()):
        """A box centred on `c`; `skip` lists the outward directions of faces left out (those
        against a wall or the ground), e.g. (0, 0, 1) for the +z face."""
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        for ax in range(3):
            for s in (1, -1):
                d = [0, 0, 0]
                d[ax] = s
                if tuple(d) in skip:
                    continue
                u = [1, 0, 0] if ax != 0 else [0, 1, 0]
                v = [0, 0, 1] if ax != 2 else [0, 1, 0]
                h = (hx, hy, hz)
                centre = [c[i] + d[i] * h[i] for i in range(3)]
                pts = []
                for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                    pts.append(tuple(centre[i] + a * u[i] * h[i] + b * v[i] * h[i] for i in range(3)))
                self.poly(pts, mat, d)

    def object(self, name, mats, smooth=True, parent=None, origin=(0, 0, 0)):
        mesh = bpy.data.meshes.new(name)
        o = g(*origin)
        mesh.from_pydata([(v[0] - o[0], v[1] - o[1], v[2] - o[2]) for v in self.verts], [], self.faces)
        for m in mats:
            mesh.materials.append(m)
        for poly, mi in zip(mesh.polygons, self.mats):
            poly.material_index = mi
            poly.use_smooth = smooth
        mesh.use_auto_smooth = True
        mesh.auto_smooth_angle = math.radians(35)
        mesh.validate()
        obj = bpy.data.objects.new(name, mesh)
        obj.location = o
        bpy.context.scene.collection.objects.link(obj)
        if parent:
            obj.parent = parent
        bpy.context.view_layer.objects.active = obj
        obj.select_set(True)
        bpy.ops.object.mode_set(mode="EDIT")
        bpy.ops.mesh.select_all(action="SELECT")
        bpy.ops.mesh.remove_doubles(threshold=0.0005)
        bpy.ops.object.mode_set(mode="OBJECT")
        obj.select_set(False)
        return obj


    def cylinder(self, base, r0, r1, h, n, mat, top=True, phase=0.0):
        """A tapered prism standing on `base` (radius r0 at the foot, r1 at the top)."""
        x, y, z = base
        ring = [(math.cos(phase + 2 * math.pi * i / n), math.sin(phase + 2 * math.pi * i / n))
                for i in range(n)]
        for i in range(n):
            (ca, sa), (cb, sb) = ring[i], ring[(i + 1) % n]
            mid = (ca + cb) / 2, (sa + sb) / 2
            self.poly([(x + r0 * ca, y, z + r0 * sa), (x + r0 * cb, y, z + r0 * sb),
                       (x + r1 * cb, y + h, z + r1 * sb), (x + r1 * ca, y + h, z + r1 * sa)],
                      mat, (mid[0], (r0 - r1) * 0.5, mid[1]))
        if top and r1 > 0:
            self.poly([(x + r1 * c, y + h, z + r1 * s) for c, s in ring], mat, (0, 1, 0))

    def disc(self, centre, r, n, mat, facing):
        """A flat n-gon facing +z or -z (facing = 1 or -1)."""
        x, y, z = centre
        pts = [(x + r * math.cos(2 * math.pi * i / n), y + r * math.sin(2 * math.pi * i / n), z)
               for i in range(n)]
        self.poly(pts, mat, (0, 0, facing))


def empty(name, parent=None):
    e = bpy.data.objects.new(name, None)
    bpy.context.scene.collection.objects.link(e)
    if parent:
        e.parent = parent
    return e
