"""The tools on Blender's scenes, checked by Blender.

    blender -b --factory-startup --python tests/gltf/check.py -- TOOLHOST OUT

OUT/blender holds what make_scenes.py wrote. For every case of cases.CASES
this runs the case's scenario with `toolhost run --scene FILE SCENARIO
--gltf OUT/ours/CASE.glb --json` (a .gltf where the scene was one), then:

- the round trip: Blender imports what toolhost saved, and at every frame
  it has a key on, each object's world position and rotation equals the
  host's there (the scenario replayed to that time) within 1e-5;
- the oracle: at the case's time the host's result equals Blender's own
  operation on the same selection (OUT/blender/blender.json) within 1e-5.

And the host's front, top and side views show right and up the glTF axes
Blender's Front, Top and Left views show (the host's picture names them).

Two cases also run in `toolhost studio`, and Blender reads what its Save
glTF downloads the same way. Each scene file also goes through the host
untouched (`toolhost run --scene FILE --gltf ...`) and must come back, as
Blender reads it, where Blender had it. Prints the oracle table (operation | our result | Blender's
| largest difference) and exits 1 when anything differs.
"""

import json
import math
import os
import re
import select
import subprocess
import sys
import time
import urllib.request

# Our modules are imported from the source tree; nothing is written there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402
from mathutils import Matrix  # noqa: E402

import blender_common as bc  # noqa: E402
from cases import CASES, scenario_of  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOLERANCE = 1e-5
failures = []


def run_toolhost(toolhost, args):
    done = subprocess.run([toolhost, "run"] + args, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError("toolhost run %s: exit %d\n%s%s"
                           % (" ".join(args), done.returncode, done.stdout, done.stderr))
    return done.stdout


def host_values(report):
    """Channel values after the run, per item: {item: {channel: value}}."""
    items = {}
    for row in json.loads(report)["channels"]:
        items.setdefault(row["item"], {})[row["channel"]] = row["after"]["value"]
    return items


def local_matrix(channels):
    def value(name, default):
        return channels.get(name, default)
    t = Matrix.Translation((value("Position.X", 0), value("Position.Y", 0), value("Position.Z", 0)))
    r = Matrix(bc.hpb_matrix(value("Rotation.H", 0), value("Rotation.P", 0),
                             value("Rotation.B", 0))).to_4x4()
    s = Matrix.Diagonal((value("Scale.X", 1), value("Scale.Y", 1), value("Scale.Z", 1), 1))
    return t @ r @ s


def host_world(values, parents, name):
    """An item's world transform in the host, through its parents (glTF axes)."""
    m = local_matrix(values[name])
    parent = parents.get(name)
    return m if parent is None else host_world(values, parents, parent) @ m


def split(matrix):
    location, rotation, _ = matrix.decompose()
    return {"position": list(location), "rotation": [list(row) for row in rotation.to_matrix()]}


def parents_in_blender():
    return {o.name: o.parent.name for o in bpy.data.objects if o.parent is not None}


def scenario_at(case_name, time, folder):
    """The case's scenario, replayed and then taken to `time`: the host's scene there."""
    with open(os.path.join(HERE, "scenarios", scenario_of(case_name) + ".json")) as f:
        scenario = json.load(f)
    scenario["steps"].append({"do": "time", "value": time})
    path = os.path.join(folder, "%s-at-%g.json" % (case_name, time))
    with open(path, "w") as f:
        json.dump(scenario, f)
    return path


def compare(label, ours, theirs, parts):
    worst = 0.0
    for part in parts:
        worst = max(worst, bc.largest_difference(ours[part], theirs[part]))
    if worst > TOLERANCE:
        failures.append("%s: differs by %.3g" % (label, worst))
    return worst


def ancestors(parents, name):
    while name in parents:
        name = parents[name]
        yield name


def round_trip(toolhost, case_name, scene_file, saved, folder):
    """Blender reads what toolhost saved; at each frame an object has a key on,
    its own position and rotation are the host's there, and so is its world
    position and rotation where its parents have keys there too (between
    keys Blender's importer turns otherwise than glTF, see keyed_frames)."""
    bc.import_gltf(saved)
    parents = parents_in_blender()
    frames_of = {o.name: bc.keyed_frames(o) for o in bpy.data.objects}
    worst = 0.0
    frames = bc.keyed_frames()
    for frame in frames:
        values = host_values(run_toolhost(toolhost, [
            "--scene", scene_file, scenario_at(case_name, frame / bc.FPS, folder), "--json"]))
        whole = int(frame)
        bpy.context.scene.frame_set(whole, subframe=frame - whole)
        for name in values:
            obj = bpy.data.objects.get(name)
            if obj is None:
                failures.append("%s: Blender did not import item %s" % (saved, name))
                continue
            if frame not in frames_of[name]:
                continue
            where = "%s, %s at frame %g" % (os.path.basename(saved), name, frame)
            worst = max(worst, compare(where + " (own channels)", split(local_matrix(values[name])),
                                       bc.local_of(obj), ["position", "rotation"]))
            if all(frame in frames_of[up] for up in ancestors(parents, name)):
                worst = max(worst, compare(where, split(host_world(values, parents, name)),
                                           bc.world_of(obj), ["position", "rotation"]))
    return len(frames), worst


def fmt(vector):
    return "(" + ", ".join("%.4f" % v for v in vector) + ")"


def shown(transform, parts):
    """A result as the table shows it: the position, and the rotation as
    heading, pitch and bank in degrees, as far as the case compares them."""
    text = []
    if "position" in parts:
        text.append(fmt(transform["position"]))
    if "rotation" in parts:
        text.append("HPB " + fmt(math.degrees(a) for a in bc.hpb_of_matrix(transform["rotation"])) + " deg")
    return " ".join(text)


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    toolhost, out = os.path.abspath(args[0]), os.path.abspath(args[1])
    made = os.path.join(out, "blender")
    ours_dir = os.path.join(out, "ours")
    os.makedirs(os.path.join(ours_dir, "frames"), exist_ok=True)
    with open(os.path.join(made, "blender.json")) as f:
        blender = json.load(f)

    table = []
    trips = []
    for case_name, case in CASES.items():
        try:
            check_case(toolhost, case_name, case, made, ours_dir, blender, table, trips)
        except RuntimeError as error:
            failures.append("%s: %s" % (case_name, error))

    # Each scene through the host with no tool step: back where Blender had it.
    for name in bc.SCENES:
        for ext in (".glb", ".gltf"):
            try:
                check_untouched(toolhost, name, ext, made, ours_dir, blender, trips)
            except RuntimeError as error:
                failures.append("untouched %s%s: %s" % (name, ext, error))
    # What the studio's Save glTF downloads after a case's steps.
    for case_name in STUDIO_CASES:
        try:
            check_studio(toolhost, case_name, made, ours_dir, trips)
        except RuntimeError as error:
            failures.append("studio, %s: %s" % (case_name, error))

    views = check_views(toolhost, made, ours_dir, blender)
    print_tables(table, trips, views)


def check_case(toolhost, case_name, case, made, ours_dir, blender, table, trips):
    """One case: the oracle at its time, then Blender reading what toolhost saved."""
    scene_file = os.path.join(made, case["file"])
    scenario = os.path.join(HERE, "scenarios", scenario_of(case_name) + ".json")
    saved = os.path.join(ours_dir, case_name + os.path.splitext(case["file"])[1])
    values = host_values(run_toolhost(toolhost, ["--scene", scene_file, scenario,
                                                 "--gltf", saved, "--json"]))

    bc.import_gltf(scene_file)
    parents = parents_in_blender()
    parts = [{"positions": "position", "rotations": "rotation"}[p] for p in case["compare"]]
    for name in case["selection"]:
        if case["frame"] == "local":
            ours = split(local_matrix(values[name]))
        else:
            ours = split(host_world(values, parents, name))
        theirs = blender["cases"][case_name][name]
        worst = compare("%s, %s" % (case_name, name), ours, theirs, parts)
        table.append((case["title"] + " [" + name + "]", shown(ours, parts), shown(theirs, parts), worst))

    trips.append((os.path.basename(saved),) + round_trip(
        toolhost, case_name, scene_file, saved, os.path.join(ours_dir, "frames")))


def check_untouched(toolhost, name, ext, made, ours_dir, blender, trips):
    """A scene through the host with no tool step comes back where Blender had it."""
    scene_file = os.path.join(made, name + ext)
    saved = os.path.join(ours_dir, "untouched-" + name + ext)
    run_toolhost(toolhost, ["--scene", scene_file, "--gltf", saved])
    bc.import_gltf(saved)
    worst = 0.0
    for frame, objects in blender["scenes"][name]["frames"].items():
        bpy.context.scene.frame_set(int(frame))
        for obj_name, theirs in objects.items():
            worst = max(worst, compare("untouched %s%s, %s at frame %s" % (name, ext, obj_name, frame),
                                       bc.world_of(bpy.data.objects[obj_name]), theirs,
                                       ["position", "rotation"]))
    trips.append((os.path.basename(saved), len(blender["scenes"][name]["frames"]), worst))


# The cases the studio plays too, its scene then saved with Save glTF.
STUDIO_CASES = ("tamsery-keep-y", "vestral-offsets")


def studio_download(toolhost, scene_file, scenario, saved):
    """Starts `toolhost studio SCENARIO --scene FILE`, downloads what its Save
    glTF gives (/api/scene.glb) into `saved`, and ends the studio."""
    studio = subprocess.Popen([toolhost, "studio", scenario, "--scene", scene_file, "--no-open"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        address = None
        deadline = time.monotonic() + 60
        seen = []
        while address is None:
            ready, _, _ = select.select([studio.stdout], [], [], max(0.0, deadline - time.monotonic()))
            line = studio.stdout.readline() if ready else ""
            if not line:
                raise RuntimeError("toolhost studio gave no address:\n" + "".join(seen))
            seen.append(line)
            found = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+)", line)
            if found:
                address = found
        url = "%s/api/scene.glb?token=%s" % (address.group(1), address.group(2))
        with urllib.request.urlopen(url, timeout=60) as answer:
            body = answer.read()
        with open(saved, "wb") as f:
            f.write(body)
    finally:
        studio.terminate()
        try:
            studio.wait(timeout=30)
        except subprocess.TimeoutExpired:
            studio.kill()
            studio.wait()


def check_studio(toolhost, case_name, made, ours_dir, trips):
    """Blender reads the studio's download as it reads toolhost run's file."""
    case = CASES[case_name]
    scene_file = os.path.join(made, case["file"])
    scenario = os.path.join(HERE, "scenarios", scenario_of(case_name) + ".json")
    saved = os.path.join(ours_dir, "studio-" + case_name + ".glb")
    studio_download(toolhost, scene_file, scenario, saved)
    trips.append((os.path.basename(saved),) + round_trip(
        toolhost, case_name, scene_file, saved, os.path.join(ours_dir, "frames")))


# The host's view captions name the axis shown to the right and the one up
# (or down); Blender's view of the same picture, as docs/gltf.md pairs them.
BLENDER_VIEW = {"front": "FRONT", "top": "TOP", "side": "LEFT"}
AXES = {"X": (1, 0, 0), "Y": (0, 1, 0), "Z": (0, 0, 1)}


def check_views(toolhost, made, ours_dir, blender):
    """Each of the host's views shows the scene as Blender's matching view does."""
    picture = os.path.join(ours_dir, "views.svg")
    run_toolhost(toolhost, ["--scene", os.path.join(made, "keyed.glb"), "--svg", picture])
    with open(picture) as f:
        captions = re.findall(r"(front|top|side): ([XYZ]) right, ([XYZ]) (up|down)", f.read())
    if len(captions) != 3:
        failures.append("the host's picture names %d views, not front, top and side" % len(captions))
    rows = []
    for view, right, up, way in captions:
        sign = 1 if way == "up" else -1
        ours = {"right": list(AXES[right]), "up": [sign * v for v in AXES[up]]}
        theirs = blender["views"][BLENDER_VIEW[view]]
        worst = compare("the %s view against Blender's %s view" % (view, BLENDER_VIEW[view]),
                        ours, theirs, ["right", "up"])
        rows.append(("%s: %s right, %s %s" % (view, right, up, way), BLENDER_VIEW[view].title(),
                     "right %s up %s" % (fmt(theirs["right"]), fmt(theirs["up"])), worst))
    return rows


def print_tables(table, trips, views):
    print()
    print("| the host's view | Blender's view | Blender's screen axes in glTF's | largest difference |")
    print("|---|---|---|---|")
    for row in views:
        print("| %s | %s | %s | %.2g |" % row)
    print()
    print("| operation | our result | Blender's | largest difference |")
    print("|---|---|---|---|")
    for row in table:
        print("| %s | %s | %s | %.2g |" % row)
    print()
    print("| saved by toolhost, read by Blender | keyed frames | largest difference from the host |")
    print("|---|---|---|")
    for row in trips:
        print("| %s | %d | %.2g |" % row)
    print()
    if failures:
        print("%d differences above %g:" % (len(failures), TOLERANCE))
        for line in failures[:40]:
            print("  " + line)
        sys.exit(1)
    print("Blender agrees within %g: %d operations, %d files read back" % (TOLERANCE, len(table), len(trips)))


try:
    main()
except SystemExit:
    raise
except Exception:
    import traceback
    traceback.print_exc()
    sys.exit(1)
