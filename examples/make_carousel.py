"""Makes examples/carousel.glb, a small glTF scene, in Blender:

    blender -b --factory-startup --python examples/make_carousel.py -- examples/carousel.glb

A carousel: a pole in the middle and three horses around it, each on a
rod, riding up and down over two seconds (keys at 0, 1 and 2 s, 30 frames
a second). Every object is a mesh with a material, so a viewer shows what
it is. examples/tamsery-carousel.json turns the rods and the horses a
little further round the pole with Tamsery.
"""

import math
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]

for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials):
    for thing in list(collection):
        collection.remove(thing)
scene = bpy.context.scene
scene.render.fps = 30
scene.frame_start = 0
scene.frame_end = 60


def box(name, size, colour):
    """A box mesh of the given size (x, y, z) with one coloured material."""
    sx, sy, sz = (s / 2 for s in size)
    verts = [(x * sx, y * sy, z * sz) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
    faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (1, 3, 7, 5), (3, 2, 6, 7), (2, 0, 4, 6)]
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    material = bpy.data.materials.new(name)
    material.diffuse_color = colour + (1.0,)
    mesh.materials.append(material)
    return mesh


def add(name, mesh, location):
    obj = bpy.data.objects.new(name, mesh)
    scene.collection.objects.link(obj)
    obj.location = location
    return obj


add("pole", box("pole", (0.2, 0.2, 3.0), (0.8, 0.8, 0.2)), (0, 0, 1.5))
colours = [(0.9, 0.2, 0.2), (0.2, 0.6, 0.9), (0.3, 0.8, 0.3)]
for i in range(3):
    angle = 2 * math.pi * i / 3
    x, y = 2 * math.cos(angle), 2 * math.sin(angle)
    rod = add("rod.%d" % (i + 1), box("rod", (0.05, 0.05, 2.0), (0.7, 0.7, 0.7)), (x, y, 1.0))
    horse = add("horse.%d" % (i + 1), box("horse", (0.8, 0.3, 0.5), colours[i]), (x, y, 1.0))
    horse.rotation_euler = (0, 0, angle + math.pi / 2)
    for frame, height in ((0, 0.4 * (i % 2) - 0.2), (30, 0.2 - 0.4 * (i % 2)), (60, 0.4 * (i % 2) - 0.2)):
        horse.location = (x, y, 1.0 + height)
        horse.keyframe_insert("location", frame=frame)
    for curve in horse.animation_data.action.fcurves:
        for point in curve.keyframe_points:
            point.interpolation = 'LINEAR'

bpy.ops.export_scene.gltf(filepath=out, export_format='GLB', export_animations=True,
                          export_force_sampling=False, export_yup=True)
print("wrote", out)
