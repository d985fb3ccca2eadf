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
