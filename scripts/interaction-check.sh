#!/usr/bin/env bash
# Drives the real program with xdotool, for what only the running program shows: a key chord
# sent in one burst (xdotool's own order: the modifier is let go before its key) reaches a text
# field every time, the picker with a picture that does not decode comes to rest, spending next
# to no processor time, and layers are moved, restyled and managed by hand. Needs a display
# (screenshot-check.sh runs it under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb-session.sh
failures=0

# The rightmost light pixel of a screen band x0,y0,x1,y1 (the end of a field's text and caret).
text_end() { screen_band text-end "$1"; }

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

# ---- Layers by hand: a layer added over a photo (Edit Layer opens on it) is moved, scaled,
# flipped, duplicated and turned on the canvas, hidden, locked, moved down the stack, merged and
# deleted from the rail, then walked back with Ctrl+Z; and restyled in Edit Layer. The document
# is read back from the project Ctrl+S writes (which applies the open tool first).
python3 - "$WORK/sticker.png" <<'PY'
import struct, sys, zlib
w, h = 360, 240
rows = b''.join(b'\x00' + b''.join(bytes((240, 200, 40, 255)) if 60 <= y < 180 and 90 <= x < 270
                                   else bytes((230, 40, 40, 255)) for x in range(w)) for y in range(h))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
export VELUNATRIX_PROJECT_OUT="$WORK/out.vnp"
drag() {  # x0 y0 x1 y1: a press, a move in steps, a release
  xdotool mousemove "$1" "$2"; sleep 0.15; xdotool mousedown 1; sleep 0.1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8)); sleep 0.05
  done
  sleep 0.15; xdotool mouseup 1; sleep 0.4
}
tap() { xdotool mousemove "$1" "$2"; sleep 0.15; xdotool click 1; sleep 0.4; }
# Saves and prints one line per layer, bottom first: "name x y sx sy rotation visible locked
# opacity blend width height"; with "spots" the screen spots of the top layer as the fitted
# 1200 x 800 photo shows it (canvas top at $2): centre, bottom-right corner, knob, the buttons.
doc() {
  rm -f "$WORK/out.vnp"; xdotool key ctrl+s
  # The project is written whole under another name and then renamed: once it is there it is
  # complete. A loaded machine takes its time; a save not done in a minute is a failure.
  for _ in $(seq 600); do [ -e "$WORK/out.vnp" ] && break; sleep 0.1; done
  python3 - "$WORK/out.vnp" "$@" <<'PY'
import json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); d = json.loads(z.read('manifest.json'))
pngs = sorted(n for n in z.namelist() if n.startswith('layers/'))
for l, n in zip(d['layers'], pngs):
    w, h = struct.unpack('>II', z.read(n)[16:24])
    if len(sys.argv) > 2:
        k, oy = 648.0 / d['canvas']['width'], int(sys.argv[3])
        cx, cy = 136 + (l['x'] + w / 2) * k, oy + (l['y'] + h / 2) * k
        hw, hh = w / 2 * abs(l['sx']) * k, h / 2 * abs(l['sy']) * k
        spots = (cx, cy, cx + hw, cy + hh, cx, cy - hh - 34, cx - hw - 22, cy - hh - 14, cx + hw + 21, cy - hh - 14,
                 cx - hw - 22, cy + hh + 15)
        line = ' '.join(str(round(v)) for v in spots)
    else:
        line = '%s %d %d %g %g %g %d %d %g %s %d %d' % (l['name'].replace(' ', '_'), l['x'], l['y'], l['sx'], l['sy'],
               l['rotation'], l['visible'], l['locked'], l['opacity'], l['blend'], w, h)
    print(line)
PY
}
expect() {  # what, wanted, got
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: wanted '$2', got '$3'"; failures=$((failures + 1)); fi
}
start assets/samples/beach.jpg "$WORK/sticker.png"
read -r cx cy brx bry kx ky dx dy ux uy fx fy <<<"$(doc spots 68 | tail -1)"
drag "$cx" "$cy" $((cx + 60)) $((cy + 20))
read -r cx cy brx bry kx ky dx dy ux uy fx fy <<<"$(doc spots 80 | tail -1)"
drag "$brx" "$bry" $((brx + 40)) $((bry + 27))
read -r cx cy brx bry kx ky dx dy ux uy fx fy <<<"$(doc spots 80 | tail -1)"
tap "$fx" "$fy"
tap "$dx" "$dy"  # Duplicate: mirrored, the layer's buttons change sides
read -r cx cy brx bry kx ky dx dy ux uy fx fy <<<"$(doc spots 80 | tail -1)"
drag "$kx" "$ky" $((cx + 150)) $((cy + 3))
expect "canvas: move, corner, flip, duplicate, knob" "sticker 531 317 -1.41 1.41 0 sticker_copy 567 353 -1.41 1.41 90" \
  "$(doc | tail -2 | awk '{printf "%s%s %s %s %.2f %.2f %g", (NR > 1 ? " " : ""), $1, $2, $3, $4, $5, $6}')"
tap 14 92        # the rail's tab
tap 25 217       # hide the second row
tap 67 217       # lock it
drag 46 100 46 190  # the top tile one place down
expect "rail: eye, lock, reorder" "beach sticker_copy sticker:0:1" "$(doc | awk '{printf "%s%s", (NR > 1 ? " " : ""), $1} END {printf ":%s:%s", $7, $8}')"
tap 46 476       # merge down
tap 46 512       # delete
tap 46 100; tap 46 512  # the last layer, and locked: never deleted
expect "rail: merge, delete, never the last or a locked layer" "sticker" "$(doc | awk '{printf "%s", $1}')"
for i in 1 2 3 4 5 6 7 8 9 10; do xdotool key ctrl+z; sleep 0.3; done
expect "ten steps walked back with Ctrl+Z" "beach 0 0 sticker 420 280 1 1 0" "$(doc | awk '{printf "%s%s %s %s", (NR > 1 ? " " : ""), $1, $2, $3} END {printf " %g %g %g", $4, $5, $6}')"
stop
start assets/samples/beach.jpg "$WORK/sticker.png"
tap 136 545; drag 761 491 478 491  # Opacity, to half
tap 210 549; tap 207 488           # Blend, Multiply
tap 433 547; drag 195 485 400 485  # Border, its size
tap 507 568; drag 195 433 600 433  # Shadow, its opacity
tap 580 559; tap 178 480           # Crop, the 1:1 box
drag 564 356 500 300               # its corner on the canvas
tap 751 516                        # Apply crop
tap 654 545; tap 133 490; tap 349 490  # Flip/Rotate: Flip H, Right
expect "Edit Layer: opacity, blend, border, shadow, crop, flip, turn" "0.5 Multiply -1 1 90 268x283" \
  "$(doc | tail -1 | awk '{printf "%g %s %g %g %g %sx%s", $9, $10, $4, $5, $6, $11, $12}')"
xdotool key ctrl+z; sleep 0.4
expect "Edit Layer is one step" "1 Normal 1 0 360x240" "$(doc | tail -1 | awk '{printf "%g %s %g %g %sx%s", $9, $10, $4, $6, $11, $12}')"
stop

if [ "$failures" -ne 0 ]; then
  echo "$failures interaction check(s) failed"
  exit 1
fi
echo "all interaction checks passed"
