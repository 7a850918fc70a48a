#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds build/ (any
# arguments go to its cmake configure, e.g. -DQV_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libbullet-dev libcurl4-openssl-dev libcpp-httplib-dev
          nlohmann-json3-dev rapidjson-dev libsqlite3-dev libcli11-dev libgtest-dev libbenchmark-dev openssl ca-certificates
          libsdl2-dev libgl-dev libepoxy-dev libgl1-mesa-dri libimgui-dev libstb-dev fonts-dejavu-core xvfb xauth
          clang clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j "$jobs"
