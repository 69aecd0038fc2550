# Sourced by the build scripts once ROOT names the checkout: the shared compiler cache's
# settings, and in LAUNCHER the CMake arguments that put ccache in front of the compilers
# (empty when ccache is not installed).
export CCACHE_BASEDIR="$ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velunatrix-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
