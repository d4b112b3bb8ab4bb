#!/usr/bin/env bash
# The demo, on built-in defaults. Usage: demo.sh <folder of the built programs>
set -euo pipefail
bin=$(cd "$1" && pwd)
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

# One recorded take: written, imported, then exported as BVH and as FBX through the C interface,
# and written onto the committed character. What the demo writes is kept in the build's demo folder.
out="$(cd "$bin/.." && pwd)/demo"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== record a take (the capture simulator's stream, body, hands and face) and import it"
"$bin/kinolyt_recording_writer" --from simulator --source bodyhandsface --frames 240 --out "$out/take.qdat"
"$bin/kinolyt_import_take" "$out/take.qdat" | grep -v '^[0-9]*: '

echo "== a text motion file of the synthetic performer (body and hands), imported with its access"
echo "   password (KINOLYT_MT_PASSWORD, set for the demo): it becomes the instance's take"
"$bin/kinolyt_recording_writer" --from performer --source bodyhands --frames 240 --mt --out "$out/take.mt"
KINOLYT_MT_PASSWORD=demo-password "$bin/kinolyt_import_take" "$out/take.mt"

echo "== export the recorded take as BVH"
"$bin/kinolyt_recording_to_bvh" "$out/take.qdat" "$out/take" | grep -v '^[0-9]*: \|^import [0-9]*%\|^export [0-9]*%'
tr -d '\r' < "$out/take.bvh" | sed -n '1,2p;/^MOTION/,/^Frame Time/p'
echo "joints: $(grep -c 'JOINT\|ROOT' "$out/take.bvh"), rows: $(tr -d '\r' < "$out/take.bvh" | sed -n '/^Frame Time/,$p' | tail -n +2 | wc -l)"

echo "== export the recorded take as FBX (binary FBX 7.4), kept for opening in Blender or Maya"
"$bin/kinolyt_recording_to_fbx" "$out/take.qdat" "$out/take" 0 | grep -v '^[0-9]*: \|^import [0-9]*%\|^export [0-9]*%'
dump=$("$bin/fbx_tool" dump "$out/take.fbx" --arrays 0)
echo "joints: $(grep -c 'TypeFlags: S:"Skeleton"' <<< "$dump"), animation curves: $(grep -c '^  AnimationCurve:' <<< "$dump")," \
  "keys per curve: $(grep -m1 'KeyTime:' <<< "$dump" | sed 's/.*\*\([0-9]*\).*/\1/')"
echo "FBX file: $out/take.fbx ($(stat -c %s "$out/take.fbx") bytes)"

echo "== write the recorded take onto the committed Blender character"
"$bin/kinolyt_write_motion" "$out/take.qdat" "$(dirname "$0")/../tests/fbx/fixtures/blender_3.4_character_binary.fbx" \
  "$out/character_walk.fbx" | grep -v '^[0-9]*: \|^import [0-9]*%\|^write [0-9]*%'
"$bin/fbx_tool" dump "$out/character_walk.fbx" --arrays 0 |
  awk '/^  AnimationStack:/ {split($0, n, "\""); sub(/\\0.*/, "", n[2]); print "animation stack: " n[2]}
       /^  AnimationCurve:/ {curves++}
       /^    KeyTime:/ {sub(/.*\*/, ""); sub(/\[.*/, ""); keys += $0}
       END {print "curves: " curves ", keys: " keys}'

# The host plug-in in the host program (the host stand-in), as a user would work its window: the
# 2024 build is loaded, its command shows the window (offscreen), which connects to a capture
# simulator, creates a character, drives it live for a second, records two seconds and bakes them.
echo "== the host plug-in: KinolytLink_Maya2024.so in the host program, its window offscreen; connect to"
echo "   the capture simulator, create a character, drive it for a second, record two seconds"
mkdir -m 700 "$work/xdg-runtime"
plugin_session() {  # one session on fresh ports; true when the window connected
  local sim_pid
  "$bin/kinolyt_capture_simulator" --protocol 0 --port "$live_port" --rate 100 --wait --seconds 60 \
    > "$work/plugin_simulator.log" 2>&1 &
  sim_pid=$!
  cat > "$out/plugin_session.mel" <<SCRIPT
// What the user does in the window; the lines starting with ':' are the host program's directives.
KinolytLink
:echo == window
:show label_pluginVersion
:set-text lineEdit_broadcastIp 127.0.0.1
:set-text spinBox_broadcastPort $live_port
:set-text spinBox_localPort $(( live_port + 100 ))
:click pushButton_connect
:echo == connected
:show pushButton_disconnect
:set-checked groupBox_motion 1
:set-index comboBox_mappings_character 1
:echo == character
:show comboBox_mappings_character
:events 1000
:click pushButton_record
:events 2000
:click pushButton_stopRecord
:echo == curves
:ls animCurve
:echo == hips x
:keys ZORVEX_Hips.translateX
:echo == hips y
:keys ZORVEX_Hips.translateY
:echo == hips z
:keys ZORVEX_Hips.translateZ
:echo == thigh
:keys ZORVEX_LeftUpperLeg.rotateX
:echo == end
SCRIPT
  # The host program unloads the plug-in at the end, which disconnects and closes the window. The
  # window's settings file lands under the working folder.
  (cd "$out" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg-runtime" \
     "$bin/kinolyt_maya_host_2024" "$bin/KinolytLink_Maya2024.so" --script plugin_session.mel) \
    > "$out/plugin_session.log" 2>&1 || true
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" || true
  live_port=$(( live_port + 200 ))
  awk '/^== / {section = $2} section == "connected" && /pushButton_disconnect shown enabled/ {found = 1}
       END {exit !found}' "$out/plugin_session.log"
}
# A connect whose T-pose came too late on a busy machine, or whose port was taken, is tried again.
for attempt in 1 2 3; do plugin_session && break; done
awk '
  function cm(v) { return v > -0.05 && v < 0.05 ? 0 : v }  # no "-0.0"
  /^== / {section = substr($0, 4); next}
  section == "window" && /label_pluginVersion/ {sub(/.*text \[/, ""); sub(/\]$/, ""); print "window: " $0}
  section == "connected" {connected = connected $0}
  section == "character" && /comboBox_mappings_character/ {sub(/.*items /, ""); print "character list: " $0}
  section == "curves" && /^ZORVEX_/ {curves++; joint = $0; sub(/^ZORVEX_/, "", joint); sub(/_(translate|rotate)[XYZ]$/, "", joint); joints[joint] = 1}
  section ~ /^hips |^thigh$/ && NF == 2 && $1 ~ /^-?[0-9.]+$/ {value[section, count[section]++] = $2; if (section == "hips x") frame[count[section] - 1] = $1}
  END {
    if (connected !~ /pushButton_disconnect shown enabled/) {print "the window did not connect to the simulator"; exit 1}
    for (j in joints) n++
    print "baked: " curves " animation curves on " n " joints (the hips translated and rotated, the others rotated)"
    keys = count["hips x"]
    if (keys == 0) {print "nothing was keyed"; exit 1}
    print "keys per curve: " keys ", frames " frame[0] " to " frame[keys - 1] " at 24 frames per second; every sixth key:"
    printf "  %6s %9s %9s %9s %12s\n", "frame", "hips x", "hips y", "hips z", "left thigh"
    for (i = 0; i < keys; i += 6)
      printf "  %6g %6.1f cm %6.1f cm %6.1f cm %8.1f deg\n", frame[i], cm(value["hips x", i]), cm(value["hips y", i]),
             cm(value["hips z", i]), value["thigh", i] * 57.29578
  }' "$out/plugin_session.log" || { echo "the plug-in session failed; its output: $out/plugin_session.log"; exit 1; }

echo "== the files the demo wrote"
echo "recorded take:                 $out/take.qdat"
echo "text motion file:              $out/take.mt"
echo "take as BVH:                   $out/take.bvh"
echo "take as binary FBX:            $out/take.fbx"
echo "take on the Blender character: $out/character_walk.fbx"
echo "plug-in session script:        $out/plugin_session.mel"
echo "plug-in session output:        $out/plugin_session.log"
echo "plug-in window settings:       $out/plug-ins/KinolytLinkConfig.ini"
echo "write-motion settings sample:  $bin/KYSampleSettingsForWriteAnimToFbx.json"
