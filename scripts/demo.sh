#!/usr/bin/env bash
# The demo, on built-in defaults. Usage: demo.sh <folder of the built programs>
set -euo pipefail
bin=$1
echo "== the SDK library's version record"
"$bin/kinolyt_version_info"

echo "== record a take and import it"
take=$(mktemp --suffix=.qdat)
"$bin/kinolyt_recording_writer" --from simulator --source bodyhandsface --frames 240 --out "$take"
"$bin/kinolyt_import_take" "$take" | grep -v '^[0-9]*: '
rm -f "$take"

echo "== export a recorded take as BVH through the C interface"
bvh_folder=$(mktemp -d)
"$bin/kinolyt_recording_writer" --from simulator --source bodyhandsface --frames 240 --out "$bvh_folder/take.qdat"
"$bin/kinolyt_recording_to_bvh" "$bvh_folder/take.qdat" "$bvh_folder/take" | grep -v '^[0-9]*: \|^import [0-9]*%\|^export [0-9]*%'
tr -d '\r' < "$bvh_folder/take.bvh" | sed -n '1,2p;/^MOTION/,/^Frame Time/p'
echo "joints: $(grep -c 'JOINT\|ROOT' "$bvh_folder/take.bvh"), rows: $(tr -d '\r' < "$bvh_folder/take.bvh" | sed -n '/^Frame Time/,$p' | tail -n +2 | wc -l)"
rm -rf "$bvh_folder"
