#!/usr/bin/env bash
# Installs the Debian packages Velunatrix needs.
#   scripts/install-deps.sh program   what building and running the program needs (./run.sh)
#   scripts/install-deps.sh [all]     that, and what the tests, benchmarks, fuzzers and the
#                                     drives under a virtual display need (./test.sh, CI)
set -euo pipefail
WHAT="${1:-all}"
case "$WHAT" in
  program|all) ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac
PROGRAM_PKGS=(
  build-essential cmake ninja-build pkg-config
  libtbb-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev libtiff-dev zlib1g-dev
  libcairo2-dev librsvg2-dev libfreetype-dev libharfbuzz-dev libicu-dev libfontconfig-dev
  # the colour emoji face text falls back to (found through fontconfig; OFL, not embedded)
  fonts-noto-color-emoji
  libglfw3-dev libgl-dev
  libgtk-3-dev libglib2.0-dev
  libgl1-mesa-dri
  # the helpers the program starts: xdg-open and xdg-mime, update-desktop-database and
  # update-mime-database (Share's "Open folder", Me's links and file association); outside a
  # desktop it knows, xdg-open asks `mimetype` (libfile-mimeinfo-perl, only recommended by
  # xdg-utils) for a file's type, and fails on a .vnp without it
  xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl
)
TEST_PKGS=(
  git python3 ccache
  # the desktop-theme tests start a private session bus
  dbus
  # the fuzzers are built with clang; llvm-symbolizer names the frames of a failure
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev libpango1.0-dev
  # every drive runs under Xvfb through xvfb-run (xvfb, with xauth)
  xvfb xauth
  # the drives press, move and read the screen with xdotool and xwd (x11-apps); the desktop check
  # starts the installed entry with gio launch (libglib2.0-bin), sets the screen's density with
  # xrdb (x11-xserver-utils) and reads the window's size hints with xprop (x11-utils)
  xdotool x11-apps libglib2.0-bin x11-xserver-utils x11-utils
  # the viewport check decodes the photos it shows at 100 % with djpeg (the undo check encodes
  # with cjpeg) and prints the load with uptime (procps); the drop check drags pictures from a
  # GTK window of its own
  libjpeg-turbo-progs procps python3-gi gir1.2-gtk-3.0
  # benchmarks beside their peers: libvips in resample_bench, OpenCV in bench/engine/speed_peers.py,
  # and the photograph they share
  libvips-dev python3-opencv python3-numpy lomiri-wallpapers-20.04
  # build/peer_table (bench/engine/peer_table*.cpp) links OpenCV itself
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
)
PKGS=("${PROGRAM_PKGS[@]}")
[ "$WHAT" = all ] && PKGS+=("${TEST_PKGS[@]}")
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
