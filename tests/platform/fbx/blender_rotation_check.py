# Blender check of the FBX kit's rotation handling: Blender imports each file that
# fbx_blender_rotation_files wrote, and the world positions of its joints (bones) and nodes (empties),
# at rest and at the listed key times, must be the expected ones (Assimp's for the kit's skeleton
# with pre-rotations and rotation orders, the kit's for the RotationActive fixtures).
#
# Run:  blender -b --factory-startup --python-exit-code 1 -P blender_rotation_check.py -- FOLDER
import json
import os
import sys

import bpy
from mathutils import Vector

TOLERANCE = 1e-3  # file units (centimetres); Blender works in single precision

folder = sys.argv[sys.argv.index("--") + 1]
with open(os.path.join(folder, "expected.json")) as f:
    expected = json.load(f)


def world_positions(use_pose):
    out = {}
    for obj in bpy.context.scene.objects:
        if obj.type == "ARMATURE":
            for bone in obj.data.bones:
                head = obj.pose.bones[bone.name].head if use_pose else bone.head_local
                out[bone.name] = obj.matrix_world @ Vector(head)
        else:
            out[obj.name] = obj.matrix_world.translation.copy()
    return out


failures = []
for case in expected["cases"]:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    path = os.path.join(folder, case["file"])
    # The file's own axes and units as they stand: no axis conversion (Y forward and Z up are
    # Blender's own), and a scale of 100 that undoes the centimetre to metre conversion.
    bpy.ops.import_scene.fbx(filepath=path, use_manual_orientation=True, axis_forward="Y", axis_up="Z",
                             global_scale=100.0, anim_offset=0.0, use_prepost_rot=True)
    scene = bpy.context.scene
    fps = scene.render.fps / scene.render.fps_base
    for check in case["checks"]:
        seconds = check["seconds"]
        if seconds is not None:
            frame = seconds * fps
            scene.frame_set(int(frame), subframe=frame - int(frame))
        got = world_positions(seconds is not None)
        for name, want in check["positions"].items():
            where = "%s at %s: %s" % (case["file"], "rest" if seconds is None else "%.4f s" % seconds, name)
            if name not in got:
                failures.append(where + " is missing")
                continue
            d = (got[name] - Vector(want)).length
            if d > TOLERANCE:
                failures.append("%s is at %s, expected %s (off by %.6f)" % (where, tuple(got[name]), tuple(want), d))
    print("checked", case["file"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("Blender finds every joint where expected")
