"""Blender makes the scenes the tools work on, and does its own operations on them.

    blender -b --factory-startup --python tests/gltf/make_scenes.py -- OUT

writes into OUT each scene of blender_common.SCENES as NAME.glb and as
NAME.gltf with NAME.bin, and OUT/blender.json: for each scene, the world
position and rotation (glTF axes) of every keyed object at every keyed
frame; for each case of cases.CASES, what Blender's own operation on the
case's selection gives at the case's time; and along which glTF axes
Blender's Front, Top and Left views show screen right and up.
"""

import json
import os
import sys

# Our modules are imported from the source tree; nothing is written there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402

import blender_common as bc  # noqa: E402
from cases import CASES  # noqa: E402


def lock(names, what):
    """Locks the objects' own rotation or scale: what Blender's "Affect Only
    Locations" does, which a Blender without a 3D view cannot be given."""
    for name in names:
        obj = bpy.data.objects[name]
        if what == "rotation":
            obj.lock_rotation = (True, True, True)
        else:
            obj.lock_scale = (True, True, True)


def oracle(case):
    """Blender's result for one case: world position and rotation of each selected object."""
    bc.SCENES[case["scene"]]()
    bpy.context.scene.frame_set(round(case["time"] * bc.FPS))
    names = case["selection"]
    op = case["blender"]
    kind = op["op"]
    if kind in ("scale", "rotate"):
        if op["pivot"] == "median":
            bc.cursor_to_median(names)
        else:
            bpy.context.scene.cursor.location = bc.blender_point(op["pivot"])
    if kind == "scale":
        lock(names, "scale")
        fx, fy, fz = op["factors"]  # glTF's axes: Blender's Y is glTF's Z
        bc.scale_about_cursor(names, (fx, fz, fy))
    elif kind == "rotate":
        if op.get("only_locations"):
            lock(names, "rotation")
        bc.rotate_about_cursor(names, op["axis"], bc.radians(op["degrees"]))
    elif kind == "gimbal":
        for name in names:
            obj = bpy.data.objects[name]
            # The same orientation relative to the parent, its angles
            # chosen as the host chooses them.
            h, p, b = bc.hpb_of_matrix(bc.local_of(obj)["rotation"])
            obj.rotation_mode = 'YXZ'
            obj.rotation_euler = bc.blender_euler_of_hpb(h, p, b)
            for channel, degrees in op["turns"]:
                bc.turn_on_gimbal(name, channel, bc.radians(degrees))
    else:
        raise ValueError("unknown operation " + kind)
    bpy.context.view_layer.update()
    return {name: bc.world_of(bpy.data.objects[name]) for name in names}


def main():
    out = sys.argv[sys.argv.index("--") + 1]
    os.makedirs(out, exist_ok=True)
    record = {"scenes": {}, "cases": {}}
    for name, make in bc.SCENES.items():
        keyed = make()
        sampled = name in bc.SAMPLED
        bc.export(os.path.join(out, name + ".glb"), sampled)
        bc.export(os.path.join(out, name + ".gltf"), sampled)
        record["scenes"][name] = {
            "objects": keyed,
            "frames": {str(f): bc.world_at(keyed, f) for f in bc.KEY_FRAMES},
        }
    for case_name, case in CASES.items():
        record["cases"][case_name] = oracle(case)
    record["views"] = {view: bc.view_axes(view) for view in ("FRONT", "TOP", "LEFT")}
    with open(os.path.join(out, "blender.json"), "w") as f:
        json.dump(record, f, indent=1)
    print("made %d scenes and %d of Blender's operations in %s"
          % (len(bc.SCENES), len(CASES), out))


try:
    main()
except Exception:
    import traceback
    traceback.print_exc()
    sys.exit(1)
