#!/usr/bin/env bash
# Drives the real program with xdotool, for what only the running program shows: a key chord
# sent in one burst (xdotool's own order: the modifier is let go before its key) reaches a text
# field every time, and the picker with a picture that does not decode comes to rest, spending
# next to no processor time. Needs a display (screenshot-check.sh runs it under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${VELUNATRIX_BIN:-build/velunatrix}"
WORK="$(mktemp -d)"
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" LIBGL_ALWAYS_SOFTWARE=1
unset VELUNATRIX_PERF VELUNATRIX_STARTUP_TIMING VELUNATRIX_AUTOSTROKE
failures=0

# Starts the program and waits for its window; WID names it.
start() {
  "$BIN" "$@" >"$WORK/log" 2>&1 &
  PID=$!
  WID=$(timeout 30 xdotool search --sync --onlyvisible --name Velunatrix | head -1)
  sleep 1.5
}
stop() {
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  PID=""
}

# The rightmost light pixel of a screen band x0,y0,x1,y1 (the end of a field's text and caret).
text_end() {
  xwd -root -silent >"$WORK/shot.xwd"
  python3 - "$WORK/shot.xwd" "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', d[:100])
off, bpl = h[0] + h[19] * 12, h[12]
x0, y0, x1, y1 = map(int, sys.argv[2].split(','))
end = -1
for y in range(y0, y1):
    row = d[off + y * bpl: off + (y + 1) * bpl]
    for x in range(x0, x1):
        if sum(row[4 * x: 4 * x + 3]) > 450: end = max(end, x)
print(end)
PY
}

# ---- Ctrl+A in one burst selects the search field's text: "zzzzzz", Ctrl+A, "x" leaves "x".
start --screen discover
xdotool mousemove --window "$WID" 280 100 click 1
sleep 0.3
xdotool type x
sleep 0.4
short=$(text_end 22,86,660,110)
lost=0
for i in 1 2 3 4 5 6 7 8 9 10; do
  xdotool key BackSpace
  sleep 0.2
  xdotool type --delay 20 zzzzzz
  sleep 0.2
  xdotool key ctrl+a
  sleep 0.2
  xdotool type x
  sleep 0.3
  end=$(text_end 22,86,660,110)
  [ "$end" -gt $((short + 8)) ] && lost=$((lost + 1))
done
stop
if [ "$lost" -ne 0 ]; then
  echo "FAIL key chords: Ctrl+A lost $lost times in 10"
  failures=$((failures + 1))
else
  echo "ok   key chords: Ctrl+A reached the field 10 times in 10"
fi

# ---- The picker with a broken picture rests: under a fifth of a core once it has settled.
mkdir -p "$WORK/pictures"
printf 'not a picture' >"$WORK/pictures/broken.jpg"
cp assets/samples/beach.jpg "$WORK/pictures/"
VELUNATRIX_PICTURES="$WORK/pictures" start --screen picker
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
t0=$(ticks)
sleep 2
t1=$(ticks)
stop
hz=$(getconf CLK_TCK)
percent=$(( (t1 - t0) * 100 / (2 * hz) ))
if [ "$percent" -ge 20 ]; then
  echo "FAIL picker at rest: ${percent} % of a core with a broken picture"
  failures=$((failures + 1))
else
  echo "ok   picker at rest: ${percent} % of a core with a broken picture"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures interaction check(s) failed"
  exit 1
fi
echo "all interaction checks passed"
