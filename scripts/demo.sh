#!/usr/bin/env bash
# The demo, on built-in defaults. Usage: demo.sh <folder of the built programs>
set -euo pipefail
bin=$1
echo "== the SDK library's version record"
"$bin/kinolyt_version_info"

# The live stream on loopback: capture simulators stream synthetic performers into the SDK; the
# live client (C interface only) asks them to connect and prints what it receives once a second.
sdk_chatter='^====== IsNewSockAddr\|^运行\|^调用\|^进入remove\|^remove成功\|^udp is closed'
live_port=$(( 20000 + RANDOM % 20000 ))
# live <client seconds> <simulator options> -- <client options>
live() {
  local seconds=$1
  shift
  local sim_args=()
  while [ "$1" != "--" ]; do sim_args+=("$1"); shift; done
  shift
  local sim_log
  sim_log=$(mktemp)
  "$bin/kinolyt_capture_simulator" --port "$live_port" --wait --seconds 30 "${sim_args[@]}" > "$sim_log" 2>&1 &
  local sim_pid=$!
  sleep 0.3
  "$bin/kinolyt_live_client" --port $(( live_port + 100 )) --seconds "$seconds" "$@" | grep -v "$sdk_chatter"
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" || true
  sed 's/^/  simulator: /' "$sim_log"
  rm -f "$sim_log"
  live_port=$(( live_port + 200 ))
}

echo "== live stream, protocol 0: two sources whose performers walk and make hand gestures;"
echo "   the client hands over its own T-pose (the source's, 1.1 times the size)"
live 4 --protocol 0 --sources 2 --gestures -- --protocol 0 --tpose-scale 1.1 \
  --connect "127.0.0.1:$live_port" --connect "127.0.0.1:$(( live_port + 1 ))"

echo "== live stream, protocol 1: one source, frames handed out Y up"
live 3 --protocol 1 --gestures -- --protocol 1 --coordinates 1 --tpose-scale 1.0 --connect "127.0.0.1:$live_port"

echo "== live stream, protocol 0: one source carrying three performers (multi-model)"
live 3 --protocol 0 --models 3 -- --protocol 0 --connect "127.0.0.1:$live_port"

# One recorded take: written, imported, then exported as BVH and as FBX through the C interface.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== record a take (the capture simulator's stream, body, hands and face) and import it"
"$bin/kinolyt_recording_writer" --from simulator --source bodyhandsface --frames 240 --out "$work/take.qdat"
"$bin/kinolyt_import_take" "$work/take.qdat" | grep -v '^[0-9]*: '

echo "== export the recorded take as BVH"
"$bin/kinolyt_recording_to_bvh" "$work/take.qdat" "$work/take" | grep -v '^[0-9]*: \|^import [0-9]*%\|^export [0-9]*%'
tr -d '\r' < "$work/take.bvh" | sed -n '1,2p;/^MOTION/,/^Frame Time/p'
echo "joints: $(grep -c 'JOINT\|ROOT' "$work/take.bvh"), rows: $(tr -d '\r' < "$work/take.bvh" | sed -n '/^Frame Time/,$p' | tail -n +2 | wc -l)"

echo "== export the recorded take as FBX (binary FBX 7.4), kept for opening in Blender or Maya"
out="$(cd "$bin/.." && pwd)/demo"
mkdir -p "$out"
"$bin/kinolyt_recording_to_fbx" "$work/take.qdat" "$out/take" 0 | grep -v '^[0-9]*: \|^import [0-9]*%\|^export [0-9]*%'
dump=$("$bin/fbx_tool" dump "$out/take.fbx" --arrays 0)
echo "joints: $(grep -c 'TypeFlags: S:"Skeleton"' <<< "$dump"), animation curves: $(grep -c '^  AnimationCurve:' <<< "$dump")," \
  "keys per curve: $(grep -m1 'KeyTime:' <<< "$dump" | sed 's/.*\*\([0-9]*\).*/\1/')"
echo "FBX file: $out/take.fbx ($(stat -c %s "$out/take.fbx") bytes)"

echo "== write the recorded take onto the committed Blender character"
"$bin/kinolyt_write_motion" "$work/take.qdat" "$(dirname "$0")/../tests/fbx/fixtures/blender_3.4_character_binary.fbx" \
  "$work/character_walk.fbx" | grep -v '^[0-9]*: \|^import [0-9]*%\|^write [0-9]*%'
"$bin/fbx_tool" dump "$work/character_walk.fbx" --arrays 0 |
  awk '/^  AnimationStack:/ {split($0, n, "\""); sub(/\\0.*/, "", n[2]); print "animation stack: " n[2]}
       /^  AnimationCurve:/ {curves++}
       /^    KeyTime:/ {sub(/.*\*/, ""); sub(/\[.*/, ""); keys += $0}
       END {print "curves: " curves ", keys: " keys}'
