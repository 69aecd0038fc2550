#!/bin/sh
# Times the tilt-shift blur against `vips gaussblur` of the same sigma on the same 12-megapixel
# RGBA picture in one session: libvips through the in-process harness of /work/shared/bench
# (needs libvips-dev), then this program's blur and tilt-shift benchmarks.
#   bench/engine/creative/tilt_shift_vs_vips.sh [build dir]
set -e
BUILD=${1:-build}
WORK=/dev/shm/tilt_shift_vs_vips
mkdir -p "$WORK"
HARNESS=/work/shared/bench/vipsbench.c
[ -x "$WORK/vipsbench" ] || gcc -O2 -o "$WORK/vipsbench" "$HARNESS" $(pkg-config --cflags --libs vips) -lm
# The same photograph-like gradients with noise as the benchmark picture (values differ, cost not).
[ -f "$WORK/pic.raw" ] || python3 - "$WORK/pic.raw" <<'PY'
import sys, random
w, h = 4000, 3000
rnd = random.Random(1)
noise = bytes(rnd.randrange(24) for _ in range(4096))
row = bytearray(w * 4)
with open(sys.argv[1], 'wb') as f:
    for y in range(h):
        for x in range(w):
            n = noise[(x * 7 + y * 13) & 4095] - 12
            row[4 * x] = max(0, min(255, x * 255 // w + n))
            row[4 * x + 1] = max(0, min(255, y * 255 // h + n))
            row[4 * x + 2] = max(0, min(255, (x + y) * 127 // (w + h) + 64 + n))
            row[4 * x + 3] = 255
        f.write(row)
PY
for sigma in 24 48; do
  printf 'vips gaussblur sigma %s: ' "$sigma"
  "$WORK/vipsbench" -t "$(nproc)" -n 3 -N 5 blur "$WORK/pic.raw" 4000 3000 4 "$sigma"
done
"$BUILD/creative_effects_bench" --benchmark_filter='Blur12MP|TiltShift12MP' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
