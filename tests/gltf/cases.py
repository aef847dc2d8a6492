"""The operations checked against Blender: a tool's scenario on a scene Blender
made, and Blender's own operation on the same selection at the same time.

Each case names its scene (made by blender_common.SCENES, opened as .glb or
.gltf), its scenario in scenarios/, and Blender's operation:

- "scale": Blender's Scale about the median point ("median") or the 3D
  cursor (a glTF point), factors per glTF axis, only locations affected;
- "rotate": Blender's Rotate about a global glTF axis through the median or
  the cursor, right-handed degrees; with only_locations the objects' own
  rotation stays;
- "gimbal": Blender's Rotate of each object about its own gimbal axes of
  heading, pitch and bank (Euler "YXZ"), in turn.

`compare` says what is compared: "positions", "rotations" or both, of the
world ("world") or, where the tools differ from Blender by design, the
tool's own channels against Blender's world ("local": the tools key a
parented item's own channels with world arithmetic, so the numbers Blender
gives the child's world position are the ones the child's channels get).
"""

CHANNEL_NAMES = {"H": "heading", "P": "pitch", "B": "bank"}


def tamsery_rotate_split(axis, channel, degrees, file, positions_what, rotations_what):
    """Two cases for one Tamsery Rotate about "Average" of the turns scene,
    where Blender has no single operation that does what the tool does: the
    positions against Blender's rotate through the median point, and the
    one channel the tool turns against Blender's turn about each object's
    own gimbal axis (the tool adds to the channel, not a world turn)."""
    scenario = "tamsery-rotate-" + axis.lower()
    name = CHANNEL_NAMES[channel]

    def case(title, blender, compare):
        return {"title": title, "scene": "turns", "file": file, "module": "tamsery", "scenario": scenario,
                "time": 1, "selection": ["gimbal", "top"], "blender": blender, "compare": compare, "frame": "world"}

    return {
        scenario + "-positions": case(
            f'Tamsery Rotate, {channel} = {degrees} about "Average": positions',
            {"op": "rotate", "pivot": "median", "axis": axis, "degrees": degrees,
             "only_locations": True, "what": positions_what},
            ["positions"]),
        scenario + "-rotations": case(
            f"Tamsery Rotate, {channel} = {degrees}: the {name} channel",
            {"op": "gimbal", "turns": [[channel, degrees]],
             "what": f"{rotations_what} (the tool adds to {name}, not a world turn)"},
            ["rotations"]),
    }


CASES = {
    "pellwyn-center": {
        "title": 'Pellwyn Scale (2, 0.5, 1.5) about "Center of Objs"',
        "scene": "keyed", "file": "keyed.glb", "module": "pellwyn",
        "time": 1, "selection": ["ball", "crate", "lamp"],
        "blender": {"op": "scale", "pivot": "median", "factors": [2, 0.5, 1.5],
                    "what": "Scale about the median point, only locations"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    "pellwyn-cursor": {
        "title": "Pellwyn Scale (1.5, 0.75, 2) about custom (1, -0.5, 2)",
        "scene": "keyed", "file": "keyed.gltf", "module": "pellwyn",
        "time": 1, "selection": ["ball", "crate"],
        "blender": {"op": "scale", "pivot": [1, -0.5, 2], "factors": [1.5, 0.75, 2],
                    "what": "Scale about the 3D cursor, only locations"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    "pellwyn-child": {
        "title": "Pellwyn Scale 2 of a parented item about custom (0.5, 0.5, 0.5)",
        "scene": "chain", "file": "chain.glb", "module": "pellwyn",
        "time": 1, "selection": ["hand"],
        "blender": {"op": "scale", "pivot": [0.5, 0.5, 0.5], "factors": [2, 2, 2],
                    "what": "Scale about the 3D cursor; the tool keys its own channels"},
        "compare": ["positions"], "frame": "local",
    },
    "tamsery-keep-x": {
        "title": "Tamsery Keep, P = 40 about custom (0.5, 1, -0.5)",
        "scene": "keyed", "file": "keyed.glb", "module": "tamsery",
        "time": 1, "selection": ["ball", "crate", "lamp"],
        "blender": {"op": "rotate", "pivot": [0.5, 1, -0.5], "axis": "X", "degrees": 40,
                    "only_locations": True, "what": "Rotate about global X, only locations"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    "tamsery-keep-y": {
        "title": "Tamsery Keep, H = -25 about custom (0.5, 1, -0.5)",
        "scene": "keyed", "file": "keyed.gltf", "module": "tamsery",
        "time": 1, "selection": ["ball", "crate", "lamp"],
        "blender": {"op": "rotate", "pivot": [0.5, 1, -0.5], "axis": "Y", "degrees": -25,
                    "only_locations": True, "what": "Rotate about global Y (Blender's Z), only locations"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    "tamsery-keep-z": {
        "title": "Tamsery Keep, B = 65 about custom (0.5, 1, -0.5)",
        "scene": "keyed", "file": "keyed.glb", "module": "tamsery",
        "time": 1, "selection": ["ball", "crate", "lamp"],
        "blender": {"op": "rotate", "pivot": [0.5, 1, -0.5], "axis": "Z", "degrees": 65,
                    "only_locations": True, "what": "Rotate about global Z (Blender's -Y), only locations"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    "tamsery-rotate-y": {
        "title": 'Tamsery Rotate, H = -50 about "Average"',
        "scene": "turns", "file": "turns.glb", "module": "tamsery",
        "time": 1, "selection": ["gimbal", "top"],
        "blender": {"op": "rotate", "pivot": "median", "axis": "Y", "degrees": -50,
                    "what": "Rotate about global Y (Blender's Z) through the median point"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    **tamsery_rotate_split("X", "P", 35, "turns.glb", positions_what="Rotate about global X through the median point",
                           rotations_what="Rotate 35 about each object's gimbal X"),
    **tamsery_rotate_split("Z", "B", 20, "turns.gltf",
                           positions_what="Rotate about global Z (Blender's -Y) through the median point",
                           rotations_what="Rotate -20 about each object's gimbal Y"),
    "vestral-offsets": {
        "title": "Vestral++ H = 20, P = -15, B = 10",
        "scene": "turns", "file": "turns.gltf", "module": "vestral",
        "time": 1, "selection": ["gimbal", "top"],
        "blender": {"op": "gimbal", "turns": [["H", 20], ["P", -15], ["B", 10]],
                    "what": "Rotate about each object's gimbal Z, X and -Y in turn"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
    "vestral-child": {
        "title": "Vestral++ H = 15, P = 25, B = -10 on a parented item",
        "scene": "chain", "file": "chain.gltf", "module": "vestral",
        "time": 1, "selection": ["arm"],
        "blender": {"op": "gimbal", "turns": [["H", 15], ["P", 25], ["B", -10]],
                    "what": "Rotate about the object's gimbal axes, which turn with its parent"},
        "compare": ["positions", "rotations"], "frame": "world",
    },
}


def scenario_of(name):
    """The scenario file's name (without .json) a case replays."""
    return CASES[name].get("scenario", name)
