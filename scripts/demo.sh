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
