#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, leak checks) into build-fuzz and
# runs each one on its seed corpus for a bounded time. Fails on a crash, a leak, an allocation
# over 1 GiB or a run that exceeds the memory or time limits. New inputs go to a scratch folder,
# so the committed corpora stay as they are; a failing input is kept under build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build-fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-60}"

command -v clang++ >/dev/null || { echo "fuzz-check: clang++ is not installed" >&2; exit 1; }
CC=clang CXX=clang++ BUILD_DIR="$BUILD" ./scripts/build.sh -DVELUNATRIX_FUZZ=ON \
  -DVELUNATRIX_BUILD_APP=OFF -DVELUNATRIX_BUILD_TESTS=OFF -DVELUNATRIX_BUILD_BENCH=OFF

shopt -s nullglob
targets=(fuzz/*_fuzz.cpp)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz-check: no fuzz targets (fuzz/*_fuzz.cpp)" >&2; exit 1; }
# Every target must have been built and have its seed corpus, or it would be passed unrun.
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  [ -x "$BUILD/$name" ] || { echo "fuzz-check: the build left no $BUILD/$name" >&2; exit 1; }
  [ -d "fuzz/corpus/${name%_fuzz}" ] || { echo "fuzz-check: $name has no seed corpus fuzz/corpus/${name%_fuzz}" >&2; exit 1; }
done

mkdir -p "$BUILD/artifacts"
status=0
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  corpus="fuzz/corpus/${name%_fuzz}"
  scratch=$(mktemp -d)
  echo "fuzz-check: $name for ${SECONDS_EACH}s"
  # A decode may legitimately hold a 480 MB picture plus the decoder's own 512 MiB, so the
  # resident limit sits above one allocation's limit.
  if ! ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp" \
      "$BUILD/$name" \
      -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_len=262144 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name-" \
      "$scratch" "$corpus" > "$BUILD/$name.log" 2>&1; then
    echo "fuzz-check: $name FAILED (see $BUILD/$name.log)" >&2
    tail -n 40 "$BUILD/$name.log" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
