# Blender reads our binary FBX files: every case of every manifest found below the cases folder is
# imported into an empty scene, and the world positions of its joints at the listed times must be
# the ones the generator wrote down.
#
# Run by Blender headless, once for all cases (Blender's start-up is the slow part):
#   blender -b --factory-startup --python-exit-code 1 -P fbx_blender_check.py -- CASES_FOLDER
#
# A manifest is a JSON file named "manifest.json" in a subfolder of CASES_FOLDER, written by one
# case generator (see blender_cases.h). It holds a list of cases:
#   {
#     "name": "body, binary 7.4",
#     "file": "body.fbx",                  (relative to the manifest's folder)
#     "tolerance_cm": 0.1,
#     "fps": 60,                           (optional: the scene rate Blender must take from the file)
#     "joints": ["Hips", ...],             (optional: exactly these bones, nothing more or less)
#     "parents": {"Spine": "Hips", ...},   (optional: a bone's parent bone; "" for a top bone)
#     "poses": [{"time": 0.5, "positions": {"Hips": [x, y, z], ...}}, ...]
#   }
# Positions are in the file's axes and units as our files write them: Y up, centimetres. Blender
# turns such a file into Z up and metres (x, -z, y) / 100; the check turns Blender's world
# positions back before comparing. Times are seconds of the file's animation as Blender plays it.
import json
import math
import os
import sys
import traceback

import bpy

ANIM_OFFSET = 1.0  # Blender's frame of the file's time 0


def blender_to_file_axes(v):
    return (100.0 * v[0], 100.0 * v[2], -100.0 * v[1])


def import_fbx(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    result = bpy.ops.import_scene.fbx(filepath=path, anim_offset=ANIM_OFFSET)
    if "FINISHED" not in result:
        raise RuntimeError("Blender did not import the file (%s)" % (result,))


def armature_bones():
    """Every bone of every imported armature: name -> (armature object, pose bone)."""
    bones = {}
    for ob in bpy.context.scene.objects:
        if ob.type == "ARMATURE":
            for pb in ob.pose.bones:
                bones[pb.name] = (ob, pb)
    return bones


def set_time(scene, seconds):
    # The frame Blender shows `seconds` into the animation as it plays: the scene runs at
    # render.fps / render.fps_base frames per second (a file's 12.5 is render.fps 12 with an
    # fps_base of 0.96). Blender's importer places a key at time t on frame offset + t * render.fps
    # (the whole number), so a file whose keys were timed on a rate that is not a whole number
    # plays them too early or too late, and its joints are found away from the expected positions.
    frame = ANIM_OFFSET + seconds * scene.render.fps / scene.render.fps_base
    whole = math.floor(frame + 1e-6)
    scene.frame_set(int(whole), subframe=max(0.0, frame - whole))


def check_case(folder, case, failures):
    label = "%s (%s)" % (case["name"], case["file"])
    path = os.path.join(folder, case["file"])
    if not os.path.isfile(path):
        failures.append("%s: the file is missing" % label)
        return 0
    import_fbx(path)
    scene = bpy.context.scene
    bones = armature_bones()
    if not bones:
        failures.append("%s: no armature imported" % label)
        return 0
    before = len(failures)
    if "fps" in case:
        fps = scene.render.fps / scene.render.fps_base
        if abs(fps - case["fps"]) > 1e-3:
            failures.append("%s: the scene runs at %.4f frames per second, expected %s" % (label, fps, case["fps"]))
    if "joints" in case:
        missing = sorted(set(case["joints"]) - set(bones))
        extra = sorted(set(bones) - set(case["joints"]))
        if missing:
            failures.append("%s: bones missing: %s" % (label, ", ".join(missing)))
        if extra:
            failures.append("%s: bones not expected: %s" % (label, ", ".join(extra)))
    for child, parent in case.get("parents", {}).items():
        if child not in bones:
            continue
        got = bones[child][1].parent.name if bones[child][1].parent else ""
        if got != parent:
            failures.append("%s: the parent of %s is '%s', expected '%s'" % (label, child, got, parent))
    tolerance = case.get("tolerance_cm", 0.1)
    compared = 0
    for pose in case["poses"]:
        set_time(scene, pose["time"])
        worst = None
        for name, expected in pose["positions"].items():
            if name not in bones:
                failures.append("%s: no bone %s" % (label, name))
                continue
            ob, pb = bones[name]
            got = blender_to_file_axes(ob.matrix_world @ pb.head)
            distance = math.dist(got, expected)
            compared += 1
            if worst is None or distance > worst[0]:
                worst = (distance, name, got, expected)
        if worst is not None and worst[0] > tolerance:
            distance, name, got, expected = worst
            failures.append("%s: at %.6f s %s is at (%.3f, %.3f, %.3f), expected (%.3f, %.3f, %.3f): %.4f cm off "
                            "(tolerance %.3f cm)" % (label, pose["time"], name, *got, *expected, distance, tolerance))
    print("%-60s %s: %d positions at %d times" % (label, "ok" if len(failures) == before else "FAILED", compared,
                                                  len(case["poses"])))
    return compared


def main():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(argv) != 1:
        raise SystemExit("usage: blender -b --factory-startup --python-exit-code 1 -P fbx_blender_check.py -- CASES_FOLDER")
    root = argv[0]
    manifests = []
    for folder, _, files in sorted(os.walk(root)):
        if "manifest.json" in files:
            manifests.append(os.path.join(folder, "manifest.json"))
    if not manifests:
        raise RuntimeError("no manifest.json below %s: the case generators did not run" % root)
    failures = []
    cases = 0
    for manifest in manifests:
        with open(manifest, encoding="utf-8") as f:
            table = json.load(f)
        for case in table:
            cases += 1
            try:
                if check_case(os.path.dirname(manifest), case, failures) == 0 and case["poses"]:
                    failures.append("%s: nothing compared" % case["name"])
            except Exception:
                failures.append("%s: %s" % (case["name"], traceback.format_exc()))
    print("Blender %s checked %d cases of %d manifests" % (bpy.app.version_string, cases, len(manifests)))
    if failures:
        for f in failures:
            print("FAIL " + f)
        raise RuntimeError("%d failures" % len(failures))


main()
