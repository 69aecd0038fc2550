#!/usr/bin/env bash
# Drives the real program as a Linux desktop meets it, with xdotool: on a desktop whose Pictures
# folder is ~/Bilder (user-dirs.dirs), the picker lists a photo placed there and "Save to device"
# writes into Bilder/Velunatrix, with no English ~/Pictures made; installed into ~/.local with its
# bin folder not on PATH, the desktop entry opens a photo handed to it as "Open with" does and is
# offered for PNG files; Me's file
# association without xdg-mime on PATH writes its files and sets no default, and with it sets
# Velunatrix as the default for projects; "Save as…" and "Save project" start in the save folder,
# or in the folder of the project being saved; on a screen at Xft.dpi 192 the window's first and
# smallest sizes are twice as many pixels. Needs a display 1400 pixels tall started with -noreset
# (screenshot-check.sh runs it under xvfb-run) and a built program in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every tool the check runs, named when missing (scripts/install-deps.sh installs them).
missing=()
for t in xdotool xwd xprop xrdb gio cmake python3 update-mime-database update-desktop-database xdg-mime; do
  command -v "$t" >/dev/null || missing+=("$t")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "desktop-check: cannot run, missing: ${missing[*]} (scripts/install-deps.sh installs them)" >&2
  exit 1
fi
. scripts/xvfb-session.sh
BUILD_DIR="${BUILD_DIR:-build}"
failures=0
expect() {  # what, wanted, got
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: wanted '$2', got '$3'"; failures=$((failures + 1)); fi
}
tap() { xdotool mousemove --window "$WID" "$1" "$2"; sleep 0.15; xdotool click 1; sleep 0.4; }
# Waits up to 20 s for the window's title to be $1; prints the title it has then.
title_becomes() {
  local t=""
  for _ in $(seq 200); do
    t=$(xdotool getwindowname "$WID" 2>/dev/null || true)
    [ "$t" = "$1" ] && break
    sleep 0.1
  done
  echo "$t"
}
# Waits up to 20 s for a file matching the glob $1; prints the first match or nothing.
file_appears() {
  for _ in $(seq 200); do
    for f in $1; do [ -e "$f" ] && { echo "$f"; return; }; done
    sleep 0.1
  done
}

export HOME="$WORK/home"
unset VELUNATRIX_SAVE_DIR VELUNATRIX_PICTURES VELUNATRIX_PROJECT_OUT XDG_PICTURES_DIR
mkdir -p "$HOME/Bilder/Urlaub" "$XDG_CONFIG_HOME"
# shellcheck disable=SC2016  # the desktop's own file names the home folder this way
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
cp assets/samples/beach.jpg "$HOME/Bilder/Urlaub/strand.jpg"

# ---- The picker shows the photo in ~/Bilder as its first tile; it opens, and Export's "Save to
# device" writes it into ~/Bilder/Velunatrix. Once with a small photo, once with a 20 MP one
# where the wallpaper package is installed.
save_from_picker() {  # photo file name without .jpg
  rm -rf "$HOME/Bilder/Velunatrix"
  touch "$HOME/Bilder/Urlaub/$1.jpg"  # the newest: the first tile
  start --screen picker
  sleep 1
  tap 67 119
  expect "picker: $1 in the desktop's Pictures folder opens" "$1 — Velunatrix" "$(title_becomes "$1 — Velunatrix")"
  tap 867 28     # Export
  sleep 1
  tap 460 518    # Save to device
  saved=$(file_appears "$HOME/Bilder/Velunatrix/$1-*.jpg")
  expect "Save to device: $1 into the desktop's Pictures folder" "$HOME/Bilder/Velunatrix" "$(dirname "${saved:-none/none}")"
  expect "Save to device: no English Pictures folder beside it" "absent" "$([ -e "$HOME/Pictures" ] && echo present || echo absent)"
  stop
}
save_from_picker strand
# The 20-megapixel photo comes with the test packages (lomiri-wallpapers-20.04).
BIG=/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg
[ -e "$BIG" ] || { echo "desktop-check: $BIG is missing (scripts/install-deps.sh all installs it)" >&2; exit 1; }
cp "$BIG" "$HOME/Bilder/Urlaub/kleiber.jpg"
save_from_picker kleiber

# ---- "Save as…" and "Save project" open their dialogs in the save folder (here Velunatrix in
# ~/Bilder), and "Save project" of a project that has a path (Ctrl+Shift+S) in the project's
# folder: a bare name typed into the dialog saves there. With the small and the 20 MP photo.
dialog_saves() {  # what, button x y or a key chord, dialog title, name typed, file expected
  local what=$1 how=$2 title=$3 name=$4 want=$5 dialog
  rm -f "$want"
  case $how in
    *,*) tap "${how%,*}" "${how#*,}" ;;
    *) xdotool windowactivate --sync "$WID" 2>/dev/null || true; xdotool key --window "$WID" "$how" ;;
  esac
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -1)
  if [ -z "$dialog" ]; then
    expect "$what: the dialog opens" "yes" "no"
    return
  fi
  sleep 0.5
  xdotool windowfocus --sync "$dialog"
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" --delay 20 "$name"
  sleep 0.3
  xdotool key --window "$dialog" Return
  expect "$what: a bare name saves into the folder the dialog started in" "$want" "$(file_appears "$want")"
}
for photo in strand kleiber; do
  start "$HOME/Bilder/Urlaub/$photo.jpg" --screen share
  title_becomes "$photo — Velunatrix" >/dev/null
  xdotool windowsize "$WID" 920 1000  # every row of the Share column in view
  sleep 1.5
  dialog_saves "Save as ($photo)" 460,744 "Export image" "bild-$photo.jpg" "$HOME/Bilder/Velunatrix/bild-$photo.jpg"
  [ $photo = strand ] && dialog_saves "Save project ($photo)" 460,810 "Save Velunatrix project" "projekt.vnp" \
    "$HOME/Bilder/Velunatrix/projekt.vnp"
  stop
done
mkdir -p "$HOME/Projekte"
cp "$HOME/Bilder/Velunatrix/projekt.vnp" "$HOME/Projekte/reise.vnp" 2>/dev/null || true
start "$HOME/Projekte/reise.vnp"
title_becomes "reise — Velunatrix" >/dev/null
dialog_saves "Save project as (a project with a path)" ctrl+shift+s "Save Velunatrix project" "kopie.vnp" \
  "$HOME/Projekte/kopie.vnp"
stop

# ---- "Open with": installed as a user installs it (into ~/.local of the fresh home, whose bin
# folder is not on PATH), the entry names the program by its full path, starts it with the photo,
# which opens in the editor, and is offered for PNG files.
PREFIX="$HOME/.local"
PATH=$(tr ':' '\n' <<<"$PATH" | grep -vxF "$PREFIX/bin" | paste -sd: -)
export PATH
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null 2>&1
expect "Open with: the installed entry names the program by its full path" "Exec=\"$PREFIX/bin/velunatrix\" %F" \
  "$(grep '^Exec=' "$PREFIX/share/applications/velunatrix.desktop")"
expect "Open with: the prefix's bin folder is not on PATH" "no" \
  "$(command -v velunatrix >/dev/null && echo yes || echo no)"
expect "Open with: the licences are installed beside it" "yes" \
  "$([ -s "$PREFIX/share/doc/velunatrix/fonts/NOTICE.md" ] && [ -s "$PREFIX/share/doc/velunatrix/third_party/imgui/LICENSE.txt" ] && echo yes || echo no)"
python3 - "$WORK/Foto mit Leerzeichen.png" <<'PY'
import struct, sys, zlib
w, h = 64, 48
rows = b''.join(b'\x00' + bytes((30, 140, 220, 255)) * w for _ in range(h))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
gio launch "$PREFIX/share/applications/velunatrix.desktop" "$WORK/Foto mit Leerzeichen.png" >"$WORK/log" 2>&1
WID=$(timeout 30 xdotool search --sync --onlyvisible --name "Velunatrix" | head -1)
PID=$(xdotool getwindowpid "$WID")
expect "Open with: the photo opens in the editor" "Foto mit Leerzeichen — Velunatrix" \
  "$(title_becomes "Foto mit Leerzeichen — Velunatrix")"
expect "Open with: the program is the installed one" "$PREFIX/bin/velunatrix" "$(readlink "/proc/$PID/exe")"
stop
# The desktop offers only entries whose program it can find: here by the entry's full path.
offered=$(XDG_DATA_DIRS="$PREFIX/share:/usr/share" gio mime image/png 2>/dev/null |
  grep -c "velunatrix.desktop" || true)
expect "Open with: offered for PNG files" "yes" "$([ "$offered" -gt 0 ] && echo yes || echo no)"

# ---- Me's association without xdg-mime: the entry, the file types and both caches are written,
# no default is set. Then with xdg-utils there: projects open with Velunatrix by default.
mkdir -p "$WORK/bin"
for tool in update-mime-database update-desktop-database; do
  ln -s "$(command -v "$tool")" "$WORK/bin/$tool"
done
associate() {  # PATH for the program, a name for its screenshot
  env PATH="$1" "$BIN" --screen me >"$WORK/log" 2>&1 &
  PID=$!
  WID=$(timeout 30 xdotool search --sync --onlyvisible --name Velunatrix | head -1)
  xdotool windowsize "$WID" 920 1400
  sleep 2
  tap 460 788   # "Open .vnp files with Velunatrix"
  sleep 3
  [ -n "${SCREENSHOT_DIR:-}" ] && xwd -id "$WID" -silent >"$SCREENSHOT_DIR/me-association-$2.xwd"
  stop
}
associate "$WORK/bin" no-xdg-mime
expect "association without xdg-mime: the entry is written" "yes" \
  "$(grep -q '^Exec=".*velunatrix" %F$' "$XDG_DATA_HOME/applications/velunatrix.desktop" 2>/dev/null && echo yes || echo no)"
expect "association without xdg-mime: the file types are registered" "yes" \
  "$([ -e "$XDG_DATA_HOME/mime/application/x-velunatrix-project.xml" ] && echo yes || echo no)"
expect "association without xdg-mime: no default is set" "no" \
  "$(grep -qs 'x-velunatrix-project=velunatrix.desktop' "$XDG_CONFIG_HOME/mimeapps.list" && echo yes || echo no)"
associate "$PATH" xdg-utils
expect "association with xdg-utils: projects open with Velunatrix" "yes" \
  "$(grep -qs 'x-velunatrix-project=velunatrix.desktop' "$XDG_CONFIG_HOME/mimeapps.list" && echo yes || echo no)"

# ---- A dense screen (Xft.dpi 192, the interface at twice the size): the first window is
# 920 x 620 points, and the smallest it may be is 800 x 600 points (the display runs with
# -noreset, so the setting outlives xrdb's connection).
echo "Xft.dpi: 192" | xrdb -merge
start
expect "dense screen: the first window, in pixels" "1840x1240" \
  "$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ {print $2}')"
expect "dense screen: the smallest window, in pixels" "1600 by 1200" \
  "$(xprop -id "$WID" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: //p')"
stop
xrdb -remove

if [ "$failures" -ne 0 ]; then
  echo "$failures desktop check(s) failed"
  exit 1
fi
echo "all desktop checks passed"
