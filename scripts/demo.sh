#!/usr/bin/env bash
# The demo, on built-in defaults. Usage: demo.sh <folder of the built programs>
set -euo pipefail
bin=$1
echo "== the SDK library's version record"
"$bin/kinolyt_version_info"
