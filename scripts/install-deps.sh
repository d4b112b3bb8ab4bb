#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when any is missing.
# Runs apt-get as root (as CI does), through sudo otherwise.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libjsoncpp-dev zlib1g-dev libdeflate-dev
  qtbase5-dev qttools5-dev-tools
  libassimp-dev blender
  xvfb xauth fonts-noto-cjk
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
run_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "missing packages (${missing[*]}) and no root rights to install them" >&2; exit 1; fi
}
export DEBIAN_FRONTEND=noninteractive
run_root apt-get update -qq
run_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
