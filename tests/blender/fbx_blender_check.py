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
#     "timing": "file",                    (optional: times are the file's own seconds; see below)
#     "duration": 1.6016,                  (optional: the time of the file's last key, in the file's
#     "duration_tolerance": 0.0001,         seconds, and how far Blender's may be from it)
#     "joints": ["Hips", ...],             (optional: exactly these bones, nothing more or less)
#     "parents": {"Spine": "Hips", ...},   (optional: a bone's parent bone; "" for a top bone)
#     "poses": [{"time": 0.5, "positions": {"Hips": [x, y, z], ...}}, ...]
#   }
# Positions are in the file's axes and units as our files write them: Y up, centimetres. Blender
# turns such a file into Z up and metres (x, -z, y) / 100; the check turns Blender's world
# positions back before comparing. Times are seconds of the file's animation as Blender plays it,
# or, with "timing": "file", the file's own key times: Blender's importer turns a file's key time t
# into frame offset + t * render.fps (the whole number; Blender 3.4, blen_read_animations), while
# the scene plays render.fps / render.fps_base frames a second. For a file whose rate is not a
# whole number the two differ (a 29.97 frames per second file plays 1.001 times slower in Blender
# than it is timed, a 1.4 one 1.4 times faster); such a file's keys are looked for where the
# importer placed them, so the check reads what the file says rather than how this Blender plays it.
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


def key_frame(scene, seconds):
    """The frame on which Blender's importer places a key of the file at `seconds`."""
    return ANIM_OFFSET + seconds * scene.render.fps


def set_frame(scene, frame):
    whole = math.floor(frame + 1e-6)
    scene.frame_set(int(whole), subframe=max(0.0, frame - whole))


def last_key_frame():
    """The last keyframe of any curve of any imported action."""
    last = None
    for action in bpy.data.actions:
        for fcurve in action.fcurves:
            if len(fcurve.keyframe_points):
                x = fcurve.keyframe_points[-1].co.x
                last = x if last is None else max(last, x)
    return last


def set_time(scene, seconds):
    # The frame Blender shows `seconds` into the animation as it plays: the scene runs at
    # render.fps / render.fps_base frames per second (a file's 12.5 is render.fps 12 with an
    # fps_base of 0.96). Blender's importer places a key at time t on frame offset + t * render.fps
    # (the whole number), so a file whose keys were timed on a rate that is not a whole number
    # plays them too early or too late, and its joints are found away from the expected positions.
    set_frame(scene, ANIM_OFFSET + seconds * scene.render.fps / scene.render.fps_base)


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
    file_times = case.get("timing") == "file"
    if "duration" in case:
        last = last_key_frame()
        if last is None:
            failures.append("%s: no keys imported" % label)
        else:
            duration = (last - ANIM_OFFSET) / scene.render.fps
            if abs(duration - case["duration"]) > case.get("duration_tolerance", 1e-4):
                failures.append("%s: the last key lies at %.6f s of the file, expected %.6f s" %
                                (label, duration, case["duration"]))
    tolerance = case.get("tolerance_cm", 0.1)
    compared = 0
    for pose in case["poses"]:
        if file_times:
            set_frame(scene, key_frame(scene, pose["time"]))
        else:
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
