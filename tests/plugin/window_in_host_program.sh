#!/usr/bin/env bash
# The plug-in window end to end in the host program against the capture simulator (a process of its
# own): the window is shown by the plug-in's command; a host script first connects to a malformed
# address (which must fail with a message), then types the simulator's address and ports, connects,
# makes a character through "Create", records, stops, checks the baked keys, minimizes and restores
# the window, disconnects and closes it.
#
#   window_in_host_program.sh HOST_PROGRAM PLUGIN SIMULATOR
set -uo pipefail
host=$1 plugin=$2 simulator=$3
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# The simulator on a free port that the window's port field takes (1024 to 49151).
port=
for attempt in $(seq 1 20); do
  "$simulator" --protocol 0 --port 0 --rate 100 --wait --seconds 120 > simulator.log 2>&1 &
  sim_pid=$!
  for tick in $(seq 1 200); do
    grep -q "source 0: port" simulator.log && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  port=$(sed -n 's/^source 0: port \([0-9]*\),.*/\1/p' simulator.log)
  if [ -n "$port" ] && [ "$port" -ge 1024 ] && [ "$port" -le 49151 ]; then break; fi
  kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null
  sim_pid= port=
done
[ -n "$port" ] || { echo "no simulator port in the range the port field takes"; cat simulator.log; exit 1; }

expect() {  # a line of the host's output that must be there
  grep -qF -- "$1" host.log || { echo "missing from the host's output: $1"; failed=1; }
}

# The local port is taken from below the system's range of ports for port 0; a session whose
# connect failed (the port taken meanwhile) is run again with another one.
for attempt in 1 2 3; do
  local_port=$(( 20000 + RANDOM % 12000 ))
  [ "$local_port" -eq "$port" ] && continue
  cat > session.mel <<SCRIPT
:scene head
KinolytLink
:set-text lineEdit_broadcastIp 127.0.0.1.5
:set-text spinBox_localPort $local_port
:click pushButton_connect
:echo == after a connect to a malformed address
:show pushButton_disconnect
:show pushButton_record
:show pushButton_connect
:set-text lineEdit_broadcastIp 127.0.0.1
:set-text spinBox_broadcastPort $port
:set-text spinBox_localPort $local_port
:click pushButton_connect
:show pushButton_disconnect
:show pushButton_record
:set-checked groupBox_motion 1
:set-index comboBox_mappings_character 1
:show comboBox_mappings_character
:show pushButton_record
:minimize MainWindow
:restore MainWindow
:show MainWindow
:show pushButton_record
:click pushButton_record
:show pushButton_stopRecord
:events 600
:click pushButton_stopRecord
:keys ZORVEX_Hips.rotateX
:click pushButton_disconnect
:show pushButton_connect
:close MainWindow
:show MainWindow
SCRIPT
  "$host" "$plugin" --script session.mel > host.log 2>&1
  status=$?
  grep -qF "QPushButton pushButton_disconnect shown enabled" host.log && break
done
cat host.log

failed=0
[ "$status" -eq 0 ] || { echo "the host program failed ($status)"; failed=1; }
expect "QPushButton pushButton_disconnect shown enabled text [Disconnect]"
expect "QPushButton pushButton_record shown disabled text [Record]"
expect "QComboBox comboBox_mappings_character shown enabled index 1 items [None] [ZORVEX] [Create]"
expect "QPushButton pushButton_record shown enabled text [Record]"
expect "QPushButton pushButton_stopRecord shown enabled text [StopRecord]"
expect "QPushButton pushButton_connect shown enabled text [Connect]"
expect "MainWindow hidden"
# The connect to a malformed address said why on the host's error line and left the window
# disconnected.
expect $'// Error: [KinolytLink]\tThe broadcast IP "127.0.0.1.5" is not an IPv4 address such as 127.0.0.1.'
sed -n '/^== after a connect to a malformed address/,+3p' host.log > failed_connect.log
for line in "QPushButton pushButton_disconnect hidden" "QPushButton pushButton_record hidden" \
            "QPushButton pushButton_connect shown enabled"; do
  grep -qF -- "$line" failed_connect.log || { echo "after the failed connect, missing: $line"; failed=1; }
done
# The restore changed nothing: the window is not minimized and still bound.
[ "$(grep -c 'QPushButton pushButton_record shown enabled' host.log)" -ge 2 ] ||
  { echo "the restored window lost its state"; failed=1; }
grep -q "MainWindow shown enabled minimized" host.log && { echo "the window stayed minimized"; failed=1; }
# The bake: a key per recorded frame on the hips (well over two for 0.6 s at 24 frames per second).
keys=$(grep -cE '^-?[0-9]+(\.[0-9]+)? -?[0-9.e+-]+$' host.log)
[ "$keys" -ge 3 ] || { echo "only $keys keys baked on ZORVEX_Hips.rotateX"; failed=1; }
exit $failed
