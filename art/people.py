# The passengers: four body shapes in one file, assets/models/people.glb, each a low-poly mesh
# skinned to its own armature, with the clips the game plays.
# Run by tools/make_models.sh inside the modelling program, headless:
#   blender -b --factory-startup --python art/people.py -- <repo root>
#
# Game coordinates (x right, y up, z forward, metres; feet at the origin, facing +z) are mapped to
# the modelling program's axes by g(), as in art/bus_bodies.py.
#
# What the game relies on:
# - mesh nodes "Ince" (slim), "Genis" (broad), "Cocuk" (a child), "Uzun" (tall), each skinned;
# - materials "Gomlek" (shirt), "Pantolon" (trousers), "Ten" (skin), "Sac" (hair), "Ayakkabi"
#   (shoes), "Goz" (eyes): the game swaps the first four for each passenger's colours;
# - clips "walk" (a loop, in place; the extras "walk_motion" of each shape's armature node give
#   the metres it carries the figure forward per pass), "stand" (an idle loop), "sit" (held: hips SEAT_HIP above the feet's origin
#   and SEAT_BACK behind it, where the seat's origin is), "standup" (from "sit" to standing).
# Every shape walks at WALK_SPEED: a shorter leg takes quicker steps, so the walker's speed (a
# game rule) and the feet agree.
import bpy, math, os, sys
from mathutils import Matrix, Quaternion, Vector

root = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else os.getcwd()
out = os.path.join(root, "assets", "models", "people.glb")

bpy.ops.wm.read_factory_settings(use_empty=True)
FPS = 30
bpy.context.scene.render.fps = FPS
WALK_SPEED = 1.3   # metres per second, content::kWalkSpeed
SEAT_HIP = 0.53    # hip joint above the seat's origin when seated (cushion top 0.47)
SEAT_BACK = -0.05  # and this far along z
STAND_UP = 1.2     # seconds of "standup"

SHAPES = [
    # name, height, width (shoulders and hips), girth (front to back), head, leg share
    dict(name="Ince", height=1.76, width=0.85, girth=0.9, head=0.115, leg=0.53),
    dict(name="Genis", height=1.72, width=1.25, girth=1.3, head=0.12, leg=0.5),
    dict(name="Cocuk", height=1.28, width=0.8, girth=0.85, head=0.105, leg=0.47),
    dict(name="Uzun", height=1.9, width=1.0, girth=1.0, head=0.118, leg=0.54),
]


def g(x, y, z):
    return Vector((-x, -z, y))


def material(name, rgba):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = rgba
    bsdf.inputs["Roughness"].default_value = 0.8
    return m


MATS = {n: material(n, c) for n, c in [
    ("Gomlek", (0.7, 0.2, 0.15, 1)), ("Pantolon", (0.15, 0.17, 0.25, 1)),
    ("Ten", (0.9, 0.75, 0.62, 1)), ("Sac", (0.1, 0.07, 0.05, 1)),
    ("Ayakkabi", (0.08, 0.08, 0.08, 1)), ("Goz", (0.05, 0.05, 0.05, 1))]}
MAT_ORDER = list(MATS)


class Body:
    """Pieces of a mesh, each bound wholly to one bone (rigid skinning keeps the low-poly look
    crisp and costs one joint per vertex)."""

    def __init__(self):
        self.verts, self.faces, self.face_mats, self.vert_bone = [], [], [], []

    def prism(self, bone, mat, bottom, top, rb, rt, sides=4, depth=1.0, spin=0.0):
        """A tapered prism between two game points: radius rb at the bottom, rt at the top,
        `depth` squashes it front to back."""
        base = len(self.verts)
        for centre, r in ((bottom, rb), (top, rt)):
            for k in range(sides):
                a = 2 * math.pi * (k + 0.5) / sides + spin
                self.verts.append(g(centre[0] + r[0] * math.cos(a), centre[1],
                                    centre[2] + r[1] * depth * math.sin(a)))
                self.vert_bone.append(bone)
        ring = list(range(base, base + sides))
        ring2 = [i + sides for i in ring]
        for k in range(sides):
            n = (k + 1) % sides
            self.faces.append((ring[k], ring[n], ring2[n], ring2[k]))
            self.face_mats.append(mat)
        self.faces.append(tuple(reversed(ring)))
        self.face_mats.append(mat)
        self.faces.append(tuple(ring2))
        self.face_mats.append(mat)

    def sphere(self, bone, mat, centre, radii, segments=8, rings=6, lowest=-90.0):
        """A low-poly ball (or, with `lowest` above -90 degrees, a cap closed flat at that
        latitude) of radii (x, y, z) around a game point."""
        lats = [lowest + (90.0 - lowest) * k / rings for k in range(rings + 1)]
        rows = []
        for lat in lats:
            row = []
            for k in range(segments if -90 < lat < 90 else 1):
                a = 2 * math.pi * (k + 0.5) / segments
                c = math.cos(math.radians(lat))
                self.verts.append(g(centre[0] + radii[0] * c * math.cos(a),
                                    centre[1] + radii[1] * math.sin(math.radians(lat)),
                                    centre[2] + radii[2] * c * math.sin(a)))
                self.vert_bone.append(bone)
                row.append(len(self.verts) - 1)
            rows.append(row)
        for lo, hi in zip(rows, rows[1:]):
            for k in range(segments):
                n = (k + 1) % segments
                if len(lo) == 1:
                    self.faces.append((lo[0], hi[n], hi[k]))
                elif len(hi) == 1:
                    self.faces.append((lo[k], lo[n], hi[0]))
                else:
                    self.faces.append((lo[k], lo[n], hi[n], hi[k]))
                self.face_mats.append(mat)
        if len(rows[0]) > 1:
            self.faces.append(tuple(reversed(rows[0])))
            self.face_mats.append(mat)

    def box(self, bone, mat, centre, size):
        x, y, z = centre
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        self.prism(bone, mat, (x, y - hy, z), (x, y + hy, z), (hx * 1.4142, hz * 1.4142),
                   (hx * 1.4142, hz * 1.4142), 4, 1.0, 0.0)

    def mesh(self, name):
        me = bpy.data.meshes.new(name)
        me.from_pydata([tuple(v) for v in self.verts], [], self.faces)
        for m in MAT_ORDER:
            me.materials.append(MATS[m])
        for poly, mat in zip(me.polygons, self.face_mats):
            poly.material_index = MAT_ORDER.index(mat)
        import bmesh
        bm = bmesh.new()
        bm.from_mesh(me)
        bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
        bm.to_mesh(me)
        bm.free()
        return me


def build(shape):
    name, H, W, D = shape["name"], shape["height"], shape["width"], shape["girth"]
    hip = shape["leg"] * H
    knee = hip * 0.52
    ankle = 0.07 * H / 1.75
    shoulder = 0.815 * H
    neck = shoulder + 0.03
    head_r = shape["head"] * H / 1.75 if name != "Cocuk" else 0.1
    head_c = neck + 0.05 + head_r
    leg_x = 0.09 * W
    arm_x = 0.2 * W + 0.045
    elbow = shoulder - 0.19 * H
    wrist = shoulder - 0.36 * H

    # --- armature, bones laid out in game space ---
    arm_data = bpy.data.armatures.new(name + "_iskelet")
    rig = bpy.data.objects.new(name + "_iskelet", arm_data)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    bones = {}

    def bone(bname, head, tail, parent=None):
        b = arm_data.edit_bones.new(bname)
        b.head, b.tail = g(*head), g(*tail)
        b.roll = 0.0
        if parent:
            b.parent = bones[parent]
        bones[bname] = b

    bone("Kalca", (0, hip, 0), (0, hip + 0.15, 0))
    bone("Gogus", (0, hip + 0.15, 0), (0, shoulder, 0), "Kalca")
    bone("Bas", (0, neck, 0), (0, head_c + head_r, 0), "Gogus")
    for side, s in (("Sol", -1), ("Sag", 1)):
        bone(side + "Kol", (s * arm_x, shoulder, 0), (s * arm_x, elbow, 0), "Gogus")
        bone(side + "Onkol", (s * arm_x, elbow, 0), (s * arm_x, wrist, 0), side + "Kol")
        bone(side + "Bacak", (s * leg_x, hip, 0), (s * leg_x, knee, 0), "Kalca")
        bone(side + "Baldir", (s * leg_x, knee, 0), (s * leg_x, ankle, 0), side + "Bacak")
    bpy.ops.object.mode_set(mode="OBJECT")

    # --- mesh ---
    b = Body()
    tw, td = 0.19 * W, 0.12 * D  # torso half width, half depth
    b.prism("Kalca", "Pantolon", (0, hip - 0.1, 0), (0, hip + 0.12, 0), (tw * 0.95, td * 1.05),
            (tw * 0.9, td), 6)
    b.prism("Gogus", "Gomlek", (0, hip + 0.1, 0), (0, shoulder + 0.02, 0), (tw * 0.92, td),
            (tw * 1.08, td * 1.05), 6)
    b.box("Bas", "Ten", (0, neck + 0.02, 0), (0.09, 0.1, 0.09))
    b.sphere("Bas", "Ten", (0, head_c, 0.01), (head_r * 0.9, head_r * 1.05, head_r * 0.98))
    # Hair: a cap over the crown, set back so the face shows under it.
    b.sphere("Bas", "Sac", (0, head_c + head_r * 0.08, -0.01),
             (head_r * 0.97, head_r * 1.05, head_r * 1.02), 8, 3, 10.0)
    for ex in (-0.33, 0.33):
        b.box("Bas", "Goz", (ex * head_r, head_c + 0.02 * head_r, 0.01 + head_r * 0.9),
              (0.025, 0.025, 0.02))
    for side, s in (("Sol", -1), ("Sag", 1)):
        ax, lx = s * arm_x, s * leg_x
        b.prism(side + "Kol", "Gomlek", (ax, elbow - 0.02, 0), (ax, shoulder + 0.01, 0),
                (0.045, 0.05), (0.055, 0.06), 4, 1.0, math.pi / 4)
        b.prism(side + "Onkol", "Ten", (ax, wrist - 0.07, 0), (ax, elbow + 0.01, 0),
                (0.035, 0.035), (0.04, 0.04), 4, 1.0, math.pi / 4)
        b.prism(side + "Bacak", "Pantolon", (lx, knee - 0.03, 0), (lx, hip + 0.02, 0),
                (0.06 * W, 0.065 * D), (0.08 * W, 0.085 * D), 4, 1.0, math.pi / 4)
        b.prism(side + "Baldir", "Pantolon", (lx, ankle, 0), (lx, knee + 0.02, 0),
                (0.05 * W, 0.055 * D), (0.06 * W, 0.065 * D), 4, 1.0, math.pi / 4)
        b.box(side + "Baldir", "Ayakkabi", (lx, ankle * 0.5, 0.04), (0.1 * W, ankle, 0.24))
    me = b.mesh(name)
    body = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(body)
    body.parent = rig
    for bname in bones:
        body.vertex_groups.new(name=bname)
    for i, bname in enumerate(b.vert_bone):
        body.vertex_groups[bname].add([i], 1.0, "REPLACE")
    mod = body.modifiers.new("iskelet", "ARMATURE")
    mod.object = rig

    clips(rig, shape, hip)
    return rig


# --- clips ---

def axis_angle(pb, axis, degrees):
    """A pose rotation of `pb` about a game-space axis, in the bone's own frame."""
    rest = pb.bone.matrix_local.to_3x3()
    local = rest.inverted() @ g(*axis)
    return Quaternion(local.normalized(), math.radians(degrees))


def lift(pb, degrees):
    # Positive lifts a hanging limb forwards (towards game +z) about the game x axis.
    return axis_angle(pb, (1, 0, 0), degrees)


def key(rig, t, pose):
    """Keys every bone at time t (seconds) from `pose`: bone -> degrees of lift, and "Kalca@" -> a
    game-space offset of the hips."""
    frame = t * FPS
    for pb in rig.pose.bones:
        pb.rotation_mode = "QUATERNION"
        pb.rotation_quaternion = lift(pb, pose.get(pb.name, 0.0))
        pb.keyframe_insert("rotation_quaternion", frame=frame)
    hips = rig.pose.bones["Kalca"]
    off = pose.get("Kalca@", (0, 0, 0))
    hips.location = hips.bone.matrix_local.to_3x3().inverted() @ g(*off)
    hips.keyframe_insert("location", frame=frame)


def action(rig, clip, keys, loop):
    rig.animation_data_create()
    act = bpy.data.actions.new(rig.name + "_" + clip)
    rig.animation_data.action = act
    for t, pose in keys:
        key(rig, t, pose)
    for fc in act.fcurves:
        for kp in fc.keyframe_points:
            kp.interpolation = "LINEAR"
    track = rig.animation_data.nla_tracks.new()
    track.name = clip
    track.strips.new(clip, int(keys[0][0] * FPS), act)
    rig.animation_data.action = None
    return act


def clips(rig, shape, hip):
    leg = hip  # hip joint to the sole, near enough
    # One pass is two steps; each foot travels about 2 leg sin(swing) per step.
    cycle = round(1.0 * FPS * hip / 0.93) / FPS
    stride = WALK_SPEED * cycle
    swing = math.degrees(math.asin(min(0.9, stride / (4 * leg))))
    walk = []
    steps = 12
    for k in range(steps + 1):
        t = cycle * k / steps
        ph = 2 * math.pi * k / steps
        s = math.sin(ph)
        pose = {"Kalca@": (0, 0.025 * abs(math.cos(ph)) - 0.02, 0)}
        for side, sgn in (("Sol", 1), ("Sag", -1)):
            pose[side + "Bacak"] = swing * s * sgn
            # The knee folds while its leg swings through, so the foot clears the ground.
            pose[side + "Baldir"] = -40 * max(0.0, sgn * math.cos(ph)) ** 1.5
            pose[side + "Kol"] = -swing * 0.9 * s * sgn
            pose[side + "Onkol"] = 15
        pose["Gogus"] = 3
        walk.append((t, pose))
    action(rig, "walk", walk, True)
    # Clips of one name are one animation across the shapes, so each shape's stride rides on
    # its armature node.
    rig["walk_motion"] = [0.0, 0.0, stride]

    stand = []
    for k in range(7):
        ph = 2 * math.pi * k / 6
        stand.append((3.0 * k / 6, {"SolKol": 2 * math.sin(ph), "SagKol": -2 * math.sin(ph),
                                    "Gogus": 1.5 * math.sin(ph), "Bas": -math.sin(ph),
                                    "Kalca@": (0, 0.004 * math.sin(ph), 0)}))
    action(rig, "stand", stand, True)

    sit = {"Kalca@": (0, SEAT_HIP - hip, SEAT_BACK), "SolBacak": 88, "SagBacak": 88,
           "SolBaldir": -88, "SagBaldir": -88, "SolKol": 30, "SagKol": 30, "SolOnkol": 25,
           "SagOnkol": 25, "Gogus": -4}
    action(rig, "sit", [(0.0, sit), (1.0, sit)], False)
    lean = dict(sit)
    lean.update({"Gogus": 30, "Kalca@": (0, SEAT_HIP - hip + 0.1, SEAT_BACK + 0.08),
                 "SolBacak": 60, "SagBacak": 60, "SolBaldir": -70, "SagBaldir": -70,
                 "SolKol": 10, "SagKol": 10})
    action(rig, "standup", [(0.0, sit), (STAND_UP * 0.45, lean), (STAND_UP, {})], False)


for i, shape in enumerate(SHAPES):
    rig = build(shape)
    rig.location = (0, 0, 0)

os.makedirs(os.path.dirname(out), exist_ok=True)
bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", export_skins=True,
                          export_animations=True, export_nla_strips=True, export_extras=True,
                          export_force_sampling=False, export_optimize_animation_size=True,
                          export_def_bones=False, export_yup=True, export_apply=False)
print("wrote", out)
