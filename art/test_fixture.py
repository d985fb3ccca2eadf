# The loader's test model: a box "Kutu" wearing "Boya" (red, glowing), with an empty "Isaret"
# under it at (1, 2, 3) in game coordinates (x right, y up, z forward).
#   blender -b --factory-startup --python art/test_fixture.py -- <repo root>
import bpy, os, sys

root = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else os.getcwd()
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=2.0)
box = bpy.context.active_object
box.name = box.data.name = "Kutu"
m = bpy.data.materials.new("Boya")
m.use_nodes = True
bsdf = m.node_tree.nodes["Principled BSDF"]
bsdf.inputs["Base Color"].default_value = (1.0, 0.0, 0.0, 1.0)
bsdf.inputs["Emission"].default_value = (0.0, 0.5, 0.0, 1.0)
bsdf.inputs["Emission Strength"].default_value = 1.0
box.data.materials.append(m)
mark = bpy.data.objects.new("Isaret", None)
bpy.context.scene.collection.objects.link(mark)
mark.parent = box
mark.location = (-1.0, -3.0, 2.0)  # game (1, 2, 3): x mirrored, game z is -y here, game y is z
bpy.ops.export_scene.gltf(filepath=os.path.join(root, "tests", "model", "fixtures", "tiny.glb"),
                          export_format="GLB")

# The skinned test model: a rod "Cubuk" two metres tall on two joints, "Kok" (the root, at the
# feet) and "Uc" (from one metre up), and the clip "egil": "Uc" bends 90 degrees forwards
# (towards game +z) over 1 s, linearly, while "Kok" steps 1 m forwards at 0.5 s.
import math
from mathutils import Quaternion, Vector
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.context.scene.render.fps = 24
arm = bpy.data.armatures.new("Iskelet")
rig = bpy.data.objects.new("Iskelet", arm)
bpy.context.scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
kok = arm.edit_bones.new("Kok")
kok.head, kok.tail = (0, 0, 0), (0, 0, 1)
uc = arm.edit_bones.new("Uc")
uc.head, uc.tail = (0, 0, 1), (0, 0, 2)
uc.parent = kok
bpy.ops.object.mode_set(mode="OBJECT")
h = 0.1
verts = [(x, y, z) for z in (0.0, 1.0, 2.0) for x, y in ((-h, -h), (h, -h), (h, h), (-h, h))]
faces = [(0, 3, 2, 1), (8, 9, 10, 11)]
for ring in (0, 4):
    for k in range(4):
        n = (k + 1) % 4
        faces.append((ring + k, ring + n, ring + 4 + n, ring + 4 + k))
me = bpy.data.meshes.new("Cubuk")
me.from_pydata(verts, [], faces)
rod = bpy.data.objects.new("Cubuk", me)
bpy.context.scene.collection.objects.link(rod)
rod.parent = rig
g_kok, g_uc = rod.vertex_groups.new(name="Kok"), rod.vertex_groups.new(name="Uc")
g_kok.add(list(range(0, 4)), 1.0, "REPLACE")
g_kok.add(list(range(4, 8)), 0.5, "REPLACE")
g_uc.add(list(range(4, 8)), 0.5, "REPLACE")
g_uc.add(list(range(8, 12)), 1.0, "REPLACE")
rod.modifiers.new("iskelet", "ARMATURE").object = rig
rig.animation_data_create()
act = bpy.data.actions.new("egil")
rig.animation_data.action = act
pb_uc, pb_kok = rig.pose.bones["Uc"], rig.pose.bones["Kok"]
pb_uc.rotation_mode = "QUATERNION"
# Forwards is the modelling program's -y; the bone's own x axis is the world's x, and a turn
# about it takes up (z) towards -y.
for frame, deg in ((0, 0.0), (24, 90.0)):
    pb_uc.rotation_quaternion = Quaternion(Vector((1, 0, 0)), math.radians(deg))
    pb_uc.keyframe_insert("rotation_quaternion", frame=frame)
for frame, z in ((0, 0.0), (12, 1.0)):
    # The root bone points up: its local y is the world's z, its local z the world's -y.
    pb_kok.location = (0, 0, z)
    pb_kok.keyframe_insert("location", frame=frame)
for fc in act.fcurves:
    for kp in fc.keyframe_points:
        kp.interpolation = "CONSTANT" if fc.data_path == "location" else "LINEAR"
bpy.ops.export_scene.gltf(filepath=os.path.join(root, "tests", "model", "fixtures", "skinned.glb"),
                          export_format="GLB", export_skins=True, export_animations=True,
                          export_force_sampling=False, export_def_bones=False)
