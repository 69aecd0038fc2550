#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git python3 dbus
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpango1.0-dev
  libtbb-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev libtiff-dev zlib1g-dev
  libcairo2-dev librsvg2-dev libfreetype-dev libharfbuzz-dev libicu-dev
  libzip-dev
  libglfw3-dev libgl-dev
  libgtk-3-dev libglib2.0-dev
  xvfb xauth libgl1-mesa-dri
  # the interaction check drives the program and reads the screen
  xdotool x11-apps
  # benchmarks beside their peers: libvips in resample_bench, OpenCV in bench/engine/speed_peers.py,
  # and the photograph they share
  libvips-dev python3-opencv python3-numpy lomiri-wallpapers-20.04
  # build/peer_table (bench/engine/peer_table*.cpp) links OpenCV itself
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
