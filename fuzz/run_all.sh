#!/usr/bin/env bash
# Runs every libFuzzer target in a folder for a bounded number of inputs, starting from its seed
# corpus in fuzz/corpus/<target> when there is one. Usage: run_all.sh <bin folder> <runs>
set -euo pipefail
bin=$1
runs=$2
here=$(cd "$(dirname "$0")" && pwd)
# Undefined behaviour stops a target and fails the stage (the build makes the checks fatal too).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$bin"/*_fuzzer; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  seeds=()
  [ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
  echo "fuzzing $name for $runs inputs"
  if ! "$target" -runs="$runs" -max_total_time=120 -print_final_stats=0 -artifact_prefix="$work/" \
        "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    echo "FAILED: $name"; tail -n 60 "$work/$name.log"; status=1
  fi
done
exit $status
