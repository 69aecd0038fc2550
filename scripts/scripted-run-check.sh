#!/usr/bin/env bash
# Opens a photo with every tool of the catalogue twice, once with --run and once without, and
# saves a screenshot of each: every run must succeed, and for every tool whose scripted run
# paints, the two pictures must differ. The pairs run in parallel, each worker on a virtual X
# display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${VELUNATRIX_BIN:-build/velunatrix}"
WORK="$(mktemp -d)"
cleanup() {
  for f in "$WORK"/xvfb-*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$WORK/config" LIBGL_ALWAYS_SOFTWARE=1
unset APPDATA VELUNATRIX_PERF VELUNATRIX_STARTUP_TIMING VELUNATRIX_AUTOSTROKE VX_REMOVE_RUN
WORKERS="${SCRIPTED_CHECK_WORKERS:-$(( $(nproc) / 2 > 2 ? $(nproc) / 2 : 2 ))}"
SIZE=360x480

# The tool words, from the catalogue's rows.
mapfile -t words < <(sed -n 's/^VX_TOOL([A-Za-z]*, "\([a-z]*\)",.*/\1/p' src/app/framework/tool_catalogue.def)
if [ "${#words[@]}" -lt 30 ]; then
  echo "FAIL the tool words could not be read from the catalogue (${#words[@]} found)"
  exit 1
fi
# Tools whose run shows nothing new: no action of their own, or the picture their start shows
# (Remove BG searches the same box the moment it opens; the two pictures differ at most in the
# seconds its status toast names).
same=" none resize fliprotate fit eraser collage enhance masks removebg "
# Tools shown after their first step, which --step makes on frame 5.
stepped=" shapecrop dispersion motion "

# A 480 x 320 photo: a sky gradient with a round subject, so that every tool finds something.
python3 - "$WORK/photo.png" <<'PY'
import struct, sys, zlib
w, h = 480, 320
rows = bytearray()
for y in range(h):
    rows.append(0)
    for x in range(w):
        d = ((x - 300) ** 2 + (y - 170) ** 2) ** 0.5
        if d < 80:
            rows += bytes((220 - int(d), 120 + (x * 7 ^ y * 3) % 40, 60))
        else:
            rows += bytes((60 + y * 150 // h, 110 + x * 100 // w, 200 - y * 80 // h))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY

# One worker: a display of its own, then its share of the tools, both shots of each.
worker() {
  local k=$1 display fifo="$WORK/display-$1"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  echo $! >"$WORK/xvfb-$k.pid"
  read -r display <"$fifo"
  local i=0
  for word in "${words[@]}"; do
    if [ $((i % WORKERS)) -eq "$k" ]; then
      local modes="run still"
      [[ "$same" == *" $word "* ]] && modes=run
      for mode in $modes; do
        local png="$WORK/$word-$mode.png" extra=""
        [ "$mode" = run ] && extra=--run
        [ "$mode" = run ] && [[ "$stepped" == *" $word "* ]] && extra="--run --step 1"
        # shellcheck disable=SC2086
        if ! out=$(DISPLAY=":$display" timeout 60 "$BIN" "$WORK/photo.png" --tool "$word" $extra \
                     --screenshot "$png" --size "$SIZE" 2>&1) || ! grep -qx "screenshot saved: $png" <<<"$out"; then
          echo "FAIL $word ($mode): $out" >>"$WORK/failures"
        fi
      done
    fi
    i=$((i + 1))
  done
}

pids=()
for ((k = 0; k < WORKERS; k++)); do
  worker "$k" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
for f in "$WORK"/xvfb-*.pid; do kill "$(cat "$f")" 2>/dev/null || true; done

# The pixels of a PNG, unfiltered rows as the file holds them.
pixels() {
  python3 - "$1" <<'PY'
import hashlib, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    if kind == b'IDAT': idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
print(hashlib.sha256(zlib.decompress(idat)).hexdigest())
PY
}

failures=0
if [ -f "$WORK/failures" ]; then
  cat "$WORK/failures"
  failures=$(wc -l <"$WORK/failures")
fi
for word in "${words[@]}"; do
  run="$WORK/$word-run.png" still="$WORK/$word-still.png"
  if [[ "$same" == *" $word "* ]]; then
    [ -f "$run" ] && echo "ok   $word --run"
    continue
  fi
  [ -f "$run" ] && [ -f "$still" ] || continue
  if [ "$(pixels "$run")" = "$(pixels "$still")" ]; then
    echo "FAIL $word: the picture with --run is the picture without it"
    failures=$((failures + 1))
  else
    echo "ok   $word --run changes the picture"
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "$failures scripted run check(s) failed"
  exit 1
fi
echo "all ${#words[@]} scripted runs passed"
