#!/usr/bin/env bash
# The tests under the sanitizers, each in a Debug build folder of its own (with ccache):
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer, the engine's unit tests (build-asan)
#   tsan  ThreadSanitizer, the interface's tests (build-tsan)
# Only the test programs are built (no window program, benchmarks or fuzz targets), at -O1 with
# line tables: short builds whose reports still name file and line. The first report of any
# sanitizer fails the run. Usage: scripts/sanitizer-check.sh [asan|tsan|all] (default all).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS="${JOBS:-$(nproc)}"
FLAGS="${SANITIZER_FLAGS:--O1 -g1}"
. "$ROOT/scripts/ccache-launcher.sh"

# build DIR SANITIZERS TARGET APP: configures and builds one test program.
build() {
  local dir=$1 sanitize=$2 target=$3 app=$4
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$FLAGS" -DCMAKE_C_FLAGS_DEBUG="$FLAGS" \
    -DVELUNATRIX_SANITIZE="$sanitize" -DVELUNATRIX_BUILD_APP="$app" \
    -DVELUNATRIX_BUILD_TESTS=ON -DVELUNATRIX_BUILD_BENCH=OFF -DVELUNATRIX_FUZZ=OFF \
    "${LAUNCHER[@]}" >/dev/null
  cmake --build "$dir" -j"$JOBS" --target "$target"
  [ -x "$dir/$target" ] || { echo "sanitizer-check: the build left no $dir/$target" >&2; exit 1; }
}

# run NAME PROGRAM: the program's tests split into JOBS shards run side by side; a shard that
# fails shows the end of its log.
run() {
  local name=$1 program=$2 status=0 pids=() i
  for ((i = 0; i < JOBS; i++)); do
    GTEST_TOTAL_SHARDS=$JOBS GTEST_SHARD_INDEX=$i "$program" --gtest_brief=1 \
      > "$program.shard$i.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < JOBS; i++)); do
    if ! wait "${pids[$i]}"; then
      echo "sanitizer-check: $name shard $i FAILED (log: $program.shard$i.log)" >&2
      tail -n 60 "$program.shard$i.log" >&2
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "sanitizer-check: $name passed"
  return $status
}

what="${1:-all}"
case "$what" in
  asan|tsan|all) ;;
  *) echo "usage: $0 [asan|tsan|all]; '$what' names no pass" >&2; exit 2 ;;
esac
status=0
if [ "$what" = all ] || [ "$what" = asan ]; then
  build "$ROOT/build-asan" "address,undefined" engine_tests OFF
  # Leaks inside libraries built without the sanitizer (fontconfig) are left out by
  # scripts/lsan.supp; the program's own allocations are never suppressed.
  ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1" \
  LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    run "AddressSanitizer + UndefinedBehaviorSanitizer" "$ROOT/build-asan/engine_tests" || status=1
fi
if [ "$what" = all ] || [ "$what" = tsan ]; then
  build "$ROOT/build-tsan" "thread" app_tests ON
  # Reports from libraries built without the sanitizer (oneTBB, GLib) are left out by
  # scripts/tsan.supp; the program's own code is never suppressed.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp" \
    run "ThreadSanitizer" "$ROOT/build-tsan/app_tests" || status=1
fi
exit $status
