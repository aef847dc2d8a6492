"""What the Blender checks share: the scenes Blender makes, the operations it
does on them, and the change of axes between Blender's world and glTF's.

Blender's world is Z up; its glTF exporter writes +Y up, so a Blender point
(x, y, z) is the glTF point (x, z, -y), and the host's scene has glTF's axes
(front view: X right, Y up; top: X right, Z down; side: Z right, Y up). A
host rotation is heading about Y, pitch about X and bank about Z, composed
heading, then pitch, then bank: the matrix Ry(h) Rx(p) Rz(b), each turn
right-handed about its glTF axis. Carried into Blender's axes that is
Rz(h) Rx(p) Ry(-b), an object in Blender's "YXZ" Euler mode with the angles
(p, -b, h): so adding to heading, pitch or bank is turning the object about
its own gimbal Z, X or (the other way) Y axis.

Runs inside Blender (`blender -b --factory-startup --python FILE -- ARGS`);
only `mathutils` and the pure helpers at the top are used outside a scene.
"""

import math

import bpy
import numpy
from mathutils import Euler, Matrix, Vector

# Debian's Blender 3.4 imports meshes with `numpy.bool`, which Debian's
# numpy 1.24 no longer has: the importer gets the builtin it stood for.
if "bool" not in numpy.__dict__:
    numpy.bool = bool

FPS = 30
# Keys at these frames are at 0, 1 and 2 seconds.
KEY_FRAMES = (0, 30, 60)

# Blender's world axes to glTF's: x stays, Blender's Z is glTF's Y, and
# Blender's Y is glTF's -Z.
TO_GLTF = Matrix(((1, 0, 0), (0, 0, 1), (0, -1, 0)))
TO_BLENDER = TO_GLTF.transposed()


def gltf_point(blender_point):
    return tuple(TO_GLTF @ Vector(blender_point))


def blender_point(gltf_point):
    return tuple(TO_BLENDER @ Vector(gltf_point))


def gltf_rotation(blender_matrix3):
    """A rotation in Blender's axes as a 3x3 matrix in glTF's (a list of rows)."""
    m = TO_GLTF @ blender_matrix3 @ TO_BLENDER
    return [list(row) for row in m]


def hpb_matrix(h, p, b):
    """The host's rotation (radians) as a 3x3 matrix in glTF's axes (rows)."""
    m = (Matrix.Rotation(h, 3, 'Y') @ Matrix.Rotation(p, 3, 'X') @
         Matrix.Rotation(b, 3, 'Z'))
    return [list(row) for row in m]


def hpb_of_matrix(r):
    """The host's heading, pitch and bank of a rotation matrix in glTF's axes (rows)."""
    pitch = math.atan2(-r[1][2], math.hypot(r[0][2], r[2][2]))
    if math.cos(pitch) < 1e-9:
        return (math.atan2(-r[2][0], r[0][0]), pitch, 0.0)
    return (math.atan2(r[0][2], r[2][2]), pitch, math.atan2(r[1][0], r[1][1]))


def blender_euler_of_hpb(h, p, b):
    """The Euler angles, in Blender's "YXZ" mode, of the host's rotation."""
    return Euler((p, -b, h), 'YXZ')


def largest_difference(a, b):
    """The largest absolute difference between two equally shaped nests of numbers."""
    if isinstance(a, (int, float)):
        return abs(a - b)
    return max((largest_difference(x, y) for x, y in zip(a, b)), default=0.0)


# --- scenes ---------------------------------------------------------------

def empty_scene():
    """Removes every object, mesh and action; keys at 30 frames a second from frame 0."""
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.actions,
                       bpy.data.cameras, bpy.data.lights, bpy.data.materials):
        for thing in list(collection):
            collection.remove(thing)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.render.fps_base = 1.0
    scene.frame_start = KEY_FRAMES[0]
    scene.frame_end = KEY_FRAMES[-1]
    scene.frame_set(KEY_FRAMES[0])
    return scene


def box_mesh(name, half):
    """A box mesh with a material, so the exporter writes a mesh, an accessor set and a material."""
    h = half
    verts = [(-h, -h, -h), (h, -h, -h), (h, h, -h), (-h, h, -h),
             (-h, -h, h), (h, -h, h), (h, h, h), (-h, h, h)]
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    material = bpy.data.materials.new(name + "-paint")
    material.diffuse_color = (0.8, 0.3, 0.1, 1.0)
    mesh.materials.append(material)
    return mesh


def add_object(name, location, mesh=None, parent=None, rotation=None, mode='XYZ'):
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    obj.rotation_mode = mode
    if parent is not None:
        obj.parent = parent
        obj.matrix_parent_inverse = Matrix.Identity(4)
    obj.location = location
    if rotation is not None:
        obj.rotation_euler = rotation
    return obj


def key(obj, frame, location=None, rotation=None):
    if location is not None:
        obj.location = location
        obj.keyframe_insert("location", frame=frame)
    if rotation is not None:
        obj.rotation_euler = rotation
        obj.keyframe_insert("rotation_euler", frame=frame)


def linear_keys():
    """Every key made so far interpolates linearly, as the host's envelopes do."""
    for action in bpy.data.actions:
        for curve in action.fcurves:
            for point in curve.keyframe_points:
                point.interpolation = 'LINEAR'


def make_keyed():
    """Three items side by side: two with moving keys, one turning, one with no key."""
    empty_scene()
    ball = add_object("ball", (2, 0, 0), box_mesh("ball-mesh", 0.25))
    crate = add_object("crate", (0, 1, 1.5), box_mesh("crate-mesh", 0.5))
    lamp = add_object("lamp", (-1, -1, -1))
    add_object("ground", (0, 0, -2), box_mesh("ground-mesh", 1.0))
    key(ball, 0, location=(2, 0, 0))
    key(ball, 30, location=(2.5, 0.5, 1))
    key(ball, 60, location=(3, -1, 0.5))
    key(crate, 0, location=(0, 1, 1.5), rotation=(0, 0, 0))
    key(crate, 30, location=(-0.5, 1.5, 1.5), rotation=(0, 0, 0.4))
    key(crate, 60, location=(-1, 2, 1), rotation=(0, 0, 0.9))
    key(lamp, 30, location=(-1, -1, -1))
    linear_keys()
    return ["ball", "crate", "lamp"]


def make_chain():
    """A parented chain: base turns and slides, arm bends, hand rides on the end."""
    empty_scene()
    base = add_object("base", (0, 0, 0), box_mesh("base-mesh", 0.3))
    arm = add_object("arm", (0, 0, 1), box_mesh("arm-mesh", 0.2), parent=base)
    hand = add_object("hand", (0, 0.5, 1), box_mesh("hand-mesh", 0.1), parent=arm)
    hand.rotation_euler = (0.2, 0, 0)
    key(base, 0, location=(0, 0, 0), rotation=(0, 0, 0))
    key(base, 30, location=(1, 0, 0), rotation=(0, 0, 0.5))
    key(base, 60, location=(1, 1, 0), rotation=(0, 0, 1.0))
    key(arm, 0, rotation=(0, 0, 0))
    key(arm, 30, rotation=(0.6, 0, 0))
    key(arm, 60, rotation=(0.3, 0.2, 0))
    linear_keys()
    return ["base", "arm", "hand"]


def make_turns():
    """Two items turned on all three axes at once, keyed at every frame by the exporter."""
    empty_scene()
    gimbal = add_object("gimbal", (0.5, -0.5, 1), box_mesh("gimbal-mesh", 0.4))
    top = add_object("top", (-1.5, 0.5, 0), box_mesh("top-mesh", 0.3), mode='ZXY')
    key(gimbal, 0, location=(0.5, -0.5, 1), rotation=(0.3, -0.2, 0.5))
    key(gimbal, 30, location=(0.5, -0.5, 1.5), rotation=(0.9, 0.4, -0.7))
    key(gimbal, 60, location=(1, -0.5, 1.5), rotation=(-0.5, 1.1, 2.0))
    key(top, 0, rotation=(0.1, 0.2, 0.3))
    key(top, 30, rotation=(-0.4, 0.6, 1.2))
    key(top, 60, rotation=(0.7, -0.3, 2.5))
    linear_keys()
    return ["gimbal", "top"]


SCENES = {"keyed": make_keyed, "chain": make_chain, "turns": make_turns}
# Which scenes the exporter samples at every frame: the others keep Blender's own keys.
SAMPLED = {"turns"}


def export(path, sampled):
    fmt = 'GLB' if path.endswith(".glb") else 'GLTF_SEPARATE'
    bpy.ops.export_scene.gltf(filepath=path, export_format=fmt, export_animations=True,
                              export_force_sampling=sampled, export_frame_range=False,
                              export_current_frame=False, export_yup=True)


def import_gltf(path):
    """Blender's import of a glTF file, every object's animation playing.

    Blender's importer makes the file's first animation the objects' action
    and keeps the others as muted NLA strips; Blender's own exporter writes
    an animation per object, so each object gets the action of its strip."""
    empty_scene()
    bpy.ops.import_scene.gltf(filepath=path)
    for obj in bpy.data.objects:
        data = obj.animation_data
        if data is not None and data.action is None and data.nla_tracks:
            data.action = data.nla_tracks[0].strips[0].action


# --- reading the world -------------------------------------------------------

def world_of(obj):
    """An object's world position and rotation in glTF's axes."""
    return transform_of(obj.matrix_world)


def local_of(obj):
    """An object's position and rotation relative to its parent, in glTF's axes."""
    return transform_of(obj.matrix_local)


def transform_of(matrix):
    location, rotation, _ = matrix.decompose()
    return {"position": list(gltf_point(location)),
            "rotation": gltf_rotation(rotation.to_matrix())}


def world_at(names, frame):
    bpy.context.scene.frame_set(frame)
    return {name: world_of(bpy.data.objects[name]) for name in names}


def keyed_frames(obj=None):
    """Every frame an object's curves (or any object's) have a key on, in order.

    Blender's importer keys a rotation's quaternion components, which it
    interpolates one by one, where glTF turns at a steady rate between two
    keys: the two agree at the keys."""
    frames = set()
    objects = bpy.data.objects if obj is None else [obj]
    for each in objects:
        data = each.animation_data
        if data is None or data.action is None:
            continue
        for curve in data.action.fcurves:
            for point in curve.keyframe_points:
                frames.add(point.co[0])
    return sorted(frames)


# --- Blender's views -------------------------------------------------------------

def view_axes(view):
    """The glTF axes along which Blender's orthographic view ('FRONT', 'TOP',
    'LEFT') shows screen right and screen up, as Blender itself sets the view."""
    bpy.context.preferences.view.smooth_view = 0
    window = bpy.context.window
    area = next(a for a in window.screen.areas if a.type == 'VIEW_3D')
    region = next(r for r in area.regions if r.type == 'WINDOW')
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.view3d.view_axis(type=view)
    # The view's rotation takes the screen's axes into the world's.
    to_world = area.spaces[0].region_3d.view_rotation.to_matrix()
    return {"right": list(TO_GLTF @ to_world.col[0]), "up": list(TO_GLTF @ to_world.col[1])}


# --- Blender's own operations ---------------------------------------------------

def select_only(names, active=None):
    for obj in bpy.data.objects:
        obj.select_set(obj.name in names)
    bpy.context.view_layer.objects.active = bpy.data.objects[active or names[0]]


def cursor_to_median(names):
    """Blender's median point of the selection, by snapping the 3D cursor to it."""
    select_only(names)
    window = bpy.context.window
    area = next(a for a in window.screen.areas if a.type == 'VIEW_3D')
    with bpy.context.temp_override(window=window, area=area):
        bpy.ops.view3d.snap_cursor_to_selected()
    return tuple(bpy.context.scene.cursor.location)


def scale_about_cursor(names, factors):
    """Blender's Scale of the selected objects about the 3D cursor, factors per Blender axis."""
    select_only(names)
    pivot = tuple(bpy.context.scene.cursor.location)
    bpy.ops.transform.resize(value=factors, orient_type='GLOBAL', center_override=pivot)


def rotate_about_cursor(names, gltf_axis, angle):
    """Blender's Rotate of the selected objects about a global axis through the 3D cursor.

    `gltf_axis` is 'X', 'Y' or 'Z' of glTF's axes, `angle` right-handed in
    radians. Blender's operator turns by minus its value, and glTF's Z is
    Blender's -Y."""
    blender_axis, sign = {"X": ('X', 1), "Y": ('Z', 1), "Z": ('Y', -1)}[gltf_axis]
    select_only(names)
    pivot = tuple(bpy.context.scene.cursor.location)
    bpy.ops.transform.rotate(value=-sign * angle, orient_axis=blender_axis,
                             orient_type='GLOBAL', center_override=pivot)


def turn_on_gimbal(name, channel, angle):
    """Blender's Rotate of one object about its own gimbal axis for heading, pitch or bank.

    The object is put in "YXZ" Euler mode first (its orientation kept), the
    mode whose angles are pitch, minus bank and heading."""
    obj = bpy.data.objects[name]
    obj.rotation_mode = 'YXZ'
    blender_axis, sign = {"H": ('Z', 1), "P": ('X', 1), "B": ('Y', -1)}[channel]
    select_only([name])
    bpy.context.view_layer.update()
    bpy.ops.transform.rotate(value=-sign * angle, orient_axis=blender_axis, orient_type='GIMBAL',
                             center_override=tuple(obj.matrix_world.translation))


def radians(degrees):
    return degrees * math.pi / 180.0
