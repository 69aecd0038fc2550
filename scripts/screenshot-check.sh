#!/usr/bin/env bash
# Starts the real program under a virtual X display with software OpenGL, once per screen that
# can be shown, saves a screenshot of each and checks its size and a few pixels whose colours
# the palette fixes. Exits non-zero when a run fails or a picture is wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${VELUNATRIX_BIN:-build/velunatrix}"
OUT="${SCREENSHOT_DIR:-$(mktemp -d)}"
# Every stage below must be able to run: a missing program, script or tool stops the check here,
# named, rather than passing a stage by not running it.
missing=()
[ -x "$BIN" ] || missing+=("$BIN")
for s in interaction-check.sh desktop-check.sh scripted-run-check.sh creative-check.sh; do
  [ -x "scripts/$s" ] || missing+=("scripts/$s")
done
for s in marking-check.py drawing-check.py typing-check.py job-drive.py brush-stroke-check.py gesture-check.py save-dialog-check.py \
  wm-ping.py viewport-check.py drop-check.py undo-check.py; do
  [ -f "scripts/$s" ] || missing+=("scripts/$s")
done
for t in xvfb-run python3 xdotool timeout djpeg cjpeg; do
  command -v "$t" >/dev/null || missing+=("the command $t")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'screenshot-check: cannot run, missing: %s\n' "${missing[@]}" >&2
  exit 1
fi
mkdir -p "$OUT"
# Settings of whoever runs the check must not change what the pictures show.
CONF="$(mktemp -d)"
trap 'rm -rf "$CONF"' EXIT
export XDG_CONFIG_HOME="$CONF" LIBGL_ALWAYS_SOFTWARE=1
unset APPDATA VELUNATRIX_PERF VELUNATRIX_STARTUP_TIMING VELUNATRIX_AUTOSTROKE

failures=0

# name | arguments | pixel checks "x,y=r,g,b" (tolerance 3 per channel)
cases=(
  "home-dark||4,600=14,12,16 557,700=14,12,16 112,936=31,25,36 448,936=31,25,36 2,880=31,25,36"
  "home-light|--theme light|4,600=236,231,222 112,936=250,248,244 448,936=250,248,244"
  "about-dark|--about|60,650=31,25,36 500,650=31,25,36 10,10=6,5,7 10,700=6,5,7"
  "about-light|--theme light --about|60,650=250,248,244 10,10=97,95,91 10,700=97,95,91"
  "editor-dark|--demo|280,150=14,12,16 280,760=14,12,16"
  "editor-light|--demo --theme light|280,150=221,215,204 280,760=221,215,204"
  "picker-dark|--screen picker|280,30=14,12,16 280,600=14,12,16"
  "discover-dark|--screen discover|4,600=14,12,16 112,936=31,25,36"
  "drive-light|--screen drive --theme light|4,600=236,231,222 448,936=250,248,244"
  "me-light|--screen me --theme light|4,400=236,231,222 112,936=250,248,244"
  "picker-collage-light|--screen picker-collage --theme light|280,30=236,231,222 280,600=236,231,222"
  "create-dark|--sheet create|4,930=31,25,36 555,930=31,25,36"
  "drawing-light|--sheet drawing --theme light|4,930=250,248,244"
  "share-light|--screen share --theme light|6,520=236,231,222 553,900=236,231,222"
  "discard-dark|--demo --sheet discard|10,10=6,5,7"
)

check_png() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
checks = sys.argv[4:]
data = open(path, 'rb').read()
if data[:8] != b'\x89PNG\r\n\x1a\n':
    sys.exit(f'{path}: not a PNG')
pos, idat, w = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        if depth != 8 or ctype not in (2, 6):
            sys.exit(f'{path}: unexpected PNG format depth={depth} type={ctype}')
        bpp = 4 if ctype == 6 else 3
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
if (w, h) != (want_w, want_h):
    sys.exit(f'{path}: size {w}x{h}, expected {want_w}x{want_h}')
raw = zlib.decompress(idat)
stride = w * bpp
rows, prev, i = [], bytearray(stride), 0
for _ in range(h):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]
        c = prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
bad = []
for chk in checks:
    xy, rgb = chk.split('=')
    x, y = map(int, xy.split(',')); want = list(map(int, rgb.split(',')))
    got = list(rows[y][x * bpp:x * bpp + 3])
    if any(abs(g - e) > 3 for g, e in zip(got, want)):
        bad.append(f'({x},{y}) is {tuple(got)}, expected {tuple(want)}')
if bad:
    sys.exit(f'{path}: ' + '; '.join(bad))
PY
}

for case in "${cases[@]}"; do
  IFS='|' read -r name args pixels <<<"$case"
  png="$OUT/$name.png"
  rm -f "$png"
  # shellcheck disable=SC2086
  if ! output=$(timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN" --screenshot "$png" --size 560x940 $args 2>&1); then
    echo "FAIL $name: the program failed: $output"
    failures=$((failures + 1))
    continue
  fi
  if ! grep -qx "screenshot saved: $png" <<<"$output"; then
    echo "FAIL $name: no confirmation line in: $output"
    failures=$((failures + 1))
    continue
  fi
  # shellcheck disable=SC2086
  if ! check_png "$png" 560 940 $pixels; then
    failures=$((failures + 1))
    continue
  fi
  echo "ok   $name ($png)"
done

# VELUNATRIX_PERF prints only the five timing line forms; the start-up figure has a variable of its own.
perf_lines() {
  # shellcheck disable=SC2086
  env "$@" timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN" --demo --screenshot "$OUT/perf.png" 2>&1 >/dev/null
}
perf_out=$(perf_lines VELUNATRIX_PERF=1 || true)
stray=$(grep -Ev '^(frame ui [0-9]+\.[0-9]{2} ms dt [0-9]+\.[0-9]{2} ms|canvas k=[0-9]+ [0-9]+x[0-9]+ in [0-9]+\.[0-9] ms|live begin k=[0-9]+ in [0-9]+\.[0-9] ms|live block [0-9]+x[0-9]+ in [0-9]+\.[0-9]{2} ms|viewport [0-9]+x[0-9]+ at -?[0-9]+,-?[0-9]+ in [0-9]+\.[0-9] ms)$' <<<"$perf_out" || true)
if [ -n "$stray" ] || ! grep -q '^canvas k=' <<<"$perf_out"; then
  echo "FAIL VELUNATRIX_PERF lines: $perf_out"
  failures=$((failures + 1))
else
  echo "ok   VELUNATRIX_PERF prints only timing lines"
fi
if ! perf_lines VELUNATRIX_STARTUP_TIMING=1 | grep -Eq '^startup [0-9]+\.[0-9] ms to the first frame$'; then
  echo "FAIL VELUNATRIX_STARTUP_TIMING gave no start-up line"
  failures=$((failures + 1))
else
  echo "ok   VELUNATRIX_STARTUP_TIMING prints the start-up figure"
fi

# A screenshot that cannot be written ends the run with an error, never with a hang.
if timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN" --screenshot "$OUT/no-such-folder/x.png" >/dev/null 2>&1; then
  echo "FAIL unwritable screenshot path reported success"
  failures=$((failures + 1))
else
  echo "ok   unwritable screenshot path fails"
fi

# Without a display the program says so and exits with status 1.
set +e
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" 2>&1 >/dev/null)
rc=$?
set -e
if [ "$rc" -ne 1 ] || [[ "$err" != Error:* ]]; then
  echo "FAIL no display: status $rc, message: $err"
  failures=$((failures + 1))
else
  echo "ok   no display: $err"
fi

# Input only the running program shows the answer to: key chords, and a picker at rest.
if ! timeout 480 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" scripts/interaction-check.sh; then
  failures=$((failures + 1))
fi

# The desktop's own folders (a Pictures folder that is ~/Bilder), "Open with" through the
# installed desktop entry, Me's file association with and without xdg-mime, a dense screen.
if ! timeout 300 xvfb-run -a -s "-noreset -screen 0 1600x1400x24" env VELUNATRIX_BIN="$BIN" scripts/desktop-check.sh; then
  failures=$((failures + 1))
fi

# The marking tools driven on the canvas and their sheets, each ending in a saved project.
if ! timeout 480 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/marking-check.py; then
  failures=$((failures + 1))
fi

# Draw, Eraser, Markup, Text and Sticker driven on the canvas and their sheets, each saved.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/drawing-check.py; then
  failures=$((failures + 1))
fi

# Emoji typed into the Text tool, saved, reopened and saved again.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/typing-check.py; then
  failures=$((failures + 1))
fi

# Fit and Remove BG on the 20-megapixel photo: the window keeps drawing while their jobs work.
if ! timeout 900 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/job-drive.py; then
  failures=$((failures + 1))
fi

# "Save as…" and "Save project" on a small and a 20-megapixel photo: the window answers the
# window manager's pings while their dialogs are open, and the names typed there are saved.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/save-dialog-check.py; then
  failures=$((failures + 1))
fi

# A small and a 20-megapixel photo dragged from a GTK window and dropped on the editor: both
# become layers, and the window answers pings while they decode.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/drop-check.py; then
  failures=$((failures + 1))
fi

# A Neon stroke and Retouch's first stroke painted whole on the 20-megapixel photo.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/brush-stroke-check.py; then
  failures=$((failures + 1))
fi

# Space and a drag pan the view without moving the layer; a quick pull of Edit Layer's Opacity
# ends at the release: on the 20-megapixel photo and on a small picture.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/gesture-check.py; then
  failures=$((failures + 1))
fi

# "0" on the 24- and 20-megapixel photos: the window shows the photo's own pixels at 100 %,
# after a pan and after zooming, and the fitted view is drawn as before.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/viewport-check.py; then
  failures=$((failures + 1))
fi

# A Brushes stroke applied, undone and redone on the 24-megapixel photo and a small one: the
# canvas shows the photo as opened or as painted after each key.
if ! timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" env VELUNATRIX_BIN="$BIN" python3 scripts/undo-check.py; then
  failures=$((failures + 1))
fi

# Every tool's scripted run (--run), the tools spread over a few virtual displays.
if ! timeout 600 env VELUNATRIX_BIN="$BIN" scripts/scripted-run-check.sh; then
  failures=$((failures + 1))
fi
# The creative and retouching tools driven on the canvas, applied and undone; the Tools sheet
# (in four parts side by side, each on a display of its own).
creative_pids=()
for part in 0 1 2 3; do
  timeout 600 xvfb-run -a -s "-screen 0 920x620x24" env VELUNATRIX_BIN="$BIN" scripts/creative-check.sh "$part/4" &
  creative_pids+=($!)
  sleep 2  # xvfb-run -a picks its display number; one at a time
done
for pid in "${creative_pids[@]}"; do
  wait "$pid" || failures=$((failures + 1))
done

if [ "$failures" -ne 0 ]; then
  echo "$failures screenshot check(s) failed"
  exit 1
fi
echo "all screenshot checks passed"
