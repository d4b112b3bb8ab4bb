#!/usr/bin/env bash
# Runs the Blender check over the cases folder. Blender must be there: a machine without it fails
# the check and says why, it never passes silently. Usage: run_blender_check.sh CASES_FOLDER
# (BLENDER names the program when it is not "blender" on the PATH).
set -euo pipefail
blender=${BLENDER:-blender}
if ! command -v "$blender" >/dev/null 2>&1; then
  echo "Blender is not installed ('$blender' not found): the FBX files cannot be checked in Blender." >&2
  echo "Install the Debian package 'blender' (scripts/install-deps.sh does)." >&2
  exit 1
fi
script="$(dirname "$0")/fbx_blender_check.py"
exec "$blender" -b --factory-startup --python-exit-code 1 -P "$script" -- "$1"
