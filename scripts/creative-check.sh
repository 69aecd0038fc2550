#!/usr/bin/env bash
# Drives the creative and retouching tools in the real program with xdotool (real press, move
# and release): each tool changes the canvas, Apply makes one undo step (Ctrl+Z takes the whole
# use back and a second Ctrl+Z finds nothing more of it; Ctrl+Y redoes it), the subject of
# Dispersion and Motion shows while it is brushed, Retouch works on a 24-megapixel photo without
# holding a frame up, and the Tools sheet opens every tool it lists. Window 920 x 620 (the program's own start size, no window
# manager); run under xvfb-run by screenshot-check.sh. With an argument PART/PARTS only every
# PARTS-th check from the PART-th on runs (screenshot-check.sh runs the parts side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
PHOTO=assets/samples/dog.jpg
. scripts/xvfb-session.sh
START_SETTLE=1.2
failures=0
PART=${1:-0/1}
PARTS=${PART#*/}
PART=${PART%/*}
INDEX=-1
# Whether the next check is this run's (next_is_mine only looks).
next_is_mine() { [ $(((INDEX + 1) % PARTS)) -eq "$PART" ]; }
mine() {
  INDEX=$((INDEX + 1))
  [ $((INDEX % PARTS)) -eq "$PART" ]
}

# The hash of a screen band x0,y0,x1,y1 once the picture has settled (two looks alike).
shot_hash() { screen_band hash "$1"; }
band() {
  xdotool mousemove 2 300
  sleep "${SETTLE:-0.3}"
  local a b i
  a=$(shot_hash "$1")
  for i in 1 2 3 4 5 6 7 8; do
    sleep 0.25
    b=$(shot_hash "$1")
    [ "$a" = "$b" ] && break
    a=$b
  done
  echo "$a"
}
# A press, a move in steps and a release.
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i
  xdotool mousemove "$x0" "$y0" mousedown 1
  sleep 0.05
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 6)) $((y0 + (y1 - y0) * i / 6))
    sleep 0.03
  done
  sleep 0.05
  xdotool mouseup 1
  sleep 0.15
}
tap() { xdotool mousemove "$1" "$2" click 1; sleep 0.2; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

CANVAS=0,56,920,300
# One tool: open with --tool, run the gesture function, Apply, then undo and redo.
check_tool() {
  local name=$1 tool=$2 gesture=$3
  mine || return 0
  start "$PHOTO" --tool "$tool"
  local open after applied undone again redone
  open=$(band $CANVAS)
  $gesture
  after=$(band $CANVAS)
  xdotool key Return
  sleep 0.5
  applied=$(band $CANVAS)
  xdotool key ctrl+z
  undone=$(band $CANVAS)
  xdotool key ctrl+z
  again=$(band $CANVAS)
  xdotool key ctrl+y
  redone=$(band $CANVAS)
  if ! kill -0 "$PID" 2>/dev/null; then fail "$name: the program ended"; PID=""; return; fi
  stop
  if [ "$open" = "$after" ]; then fail "$name: the canvas did not change"
  elif [ "$applied" = "$undone" ]; then fail "$name: Ctrl+Z after Apply changed nothing"
  elif [ "$undone" != "$again" ]; then fail "$name: the use took more than one undo step"
  elif [ "$redone" = "$again" ]; then fail "$name: Ctrl+Y did not bring the step back"
  else echo "ok   $name: acts on the canvas, applies as one undo step"; fi
}

# Canvas centre with the sheet of height $1 open.
cy() { echo $(( 56 + (620 - 56 - $1) / 2 )); }

g_clone() { local y; y=$(cy 150); tap 400 "$y"; drag 480 $((y - 20)) 540 $((y + 20)); }
g_heal() { local y; y=$(cy 150); tap 400 "$y"; tap 278 508; drag 480 $((y - 20)) 540 $((y + 20)); }
g_retouch() {
  local y x i=0; y=$(cy 196)
  for x in 133 216 297 368 447 531 611; do
    tap "$x" 460
    drag 380 $((y - 60 + i * 18)) 560 $((y - 60 + i * 18))
    i=$((i + 1))
  done
}
g_brushes() { local y; y=$(cy 196); drag 380 "$y" 560 $((y + 40)); }
g_stretch() { local y; y=$(cy 150); drag 440 "$y" 500 "$y"; }
g_frame() { local y; y=$(cy "$1"); drag 460 "$y" 520 $((y + 30)); }
g_shape_crop() { g_frame 150; xdotool key Return; sleep 0.8; }
g_shape_mask() { g_frame 200; }
# The subject shows in red while it is brushed, before the first Apply.
g_subject() {
  local y before; y=$(cy 150)
  before=$(band $CANVAS)
  drag 420 "$y" 500 "$y"
  [ "$(band $CANVAS)" = "$before" ] && fail "$name: the brushed subject did not show"
  xdotool key Return
  sleep 0.8
  y=$(cy "$1")
  drag 460 "$y" 460 $((y + 60))
}
g_dispersion() { g_subject 186; }
g_motion() { g_subject 150; }
g_enhance() { drag 648 551 400 551; }
g_tilt_shift() { local y; y=$(cy 150); tap 430 $((y - 40)); }
g_perspective() { drag 478 527 650 527; }
g_masks() { tap 274 496; }
g_flare() { local y; y=$(cy 196); drag 400 $((y - 40)) 500 "$y"; }
g_callout() { tap 209 508; }

check_tool "Clone" clone g_clone
check_tool "Heal" clone g_heal
check_tool "Retouch (all seven modes)" retouch g_retouch
check_tool "Brushes" brushes g_brushes
check_tool "Stretch" stretch g_stretch
check_tool "Shape Crop" shapecrop g_shape_crop
check_tool "Shape Mask" shapemask g_shape_mask
check_tool "Dispersion" dispersion g_dispersion
check_tool "Motion" motion g_motion
check_tool "Enhance" enhance g_enhance
check_tool "Tilt Shift" tiltshift g_tilt_shift
check_tool "Perspective" perspective g_perspective
check_tool "Masks" masks g_masks
check_tool "Lens Flare" lensflare g_flare
check_tool "Callout" callout g_callout

# ---- A 24-megapixel photo: no frame of a Smooth stroke waits for its copy to be made (the
# program's timing lines), a long Blemish fix stroke is filled, and each use still applies as
# one undo step.
BIG="$WORK/big.png"
# Noise rows, so that smoothing and filling show; made once, by the part that needs it.
big_photo() {
  [ -f "$BIG" ] && return 0
  python3 - "$BIG" <<'PY'
import os, struct, sys, zlib
w, h = 6000, 4000
rows = [os.urandom(w * 3) for _ in range(61)]
raw = b''.join(b'\x00' + rows[y % 61] for y in range(h))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(raw, 1)) + chunk(b'IEND', b''))
PY
}
# Waits (up to 30 s) until the canvas looks the same twice.
settle() {
  local a b i
  a=$(shot_hash $CANVAS)
  for i in $(seq 60); do
    sleep 0.5
    b=$(shot_hash $CANVAS)
    [ "$a" = "$b" ] && return 0
    a=$b
  done
}
g_big_smooth() {
  local y; y=$(cy 196)
  drag 380 "$y" 560 "$y"
  settle
}
g_big_blemish() {
  local y; y=$(cy 196)
  tap 216 460
  drag 300 "$y" 600 "$y"
  settle
}
rm -f "$WORK/log"
next_is_mine && big_photo
PHOTO=$BIG START_SETTLE=4 VELUNATRIX_PERF=1 check_tool "Retouch Smooth on 24 MP" retouch g_big_smooth
if [ -f "$WORK/log" ]; then  # the frames drawn while the button was held, from the timing lines
  longest=$(awk '/^frame ui/ { if ($3 > m) m = $3 } END { printf "%d", m }' "$WORK/log")
  if [ "$longest" -ge 400 ]; then fail "Retouch Smooth on 24 MP: a frame took $longest ms while the copy was made"
  else echo "ok   Retouch Smooth on 24 MP: the longest frame of the stroke took $longest ms"; fi
fi
next_is_mine && big_photo
PHOTO=$BIG START_SETTLE=4 check_tool "Retouch Blemish fix on 24 MP" retouch g_big_blemish

# ---- The Tools sheet opens each of its seventeen tools (the top bar shows each one's title).
if mine; then
start "$PHOTO"
SETTLE=0.2
bar=$(band 300,0,620,56)
seen="$bar"
opened=0
for row in 220 306 392 478; do
  for col in 212 336 460 584 708; do
    [ "$row" = 478 ] && [ "$col" -gt 336 ] && continue
    tap 388 578
    sleep 0.3
    tap "$col" "$row"
    title=$(band 300,0,620,56)
    case " $seen " in *" $title "*) ;; *) opened=$((opened + 1)) ;; esac
    seen="$seen $title"
    xdotool key Escape
    sleep 0.2
  done
done
stop
if [ "$opened" -ne 17 ]; then fail "Tools sheet: opened $opened of its 17 tools"
else echo "ok   Tools sheet: opens each of its 17 tools"; fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures creative check(s) failed"
  exit 1
fi
echo "all creative checks passed"
