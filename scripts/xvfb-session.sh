# The program under a display for the xdotool checks, sourced by them: a scratch folder that
# holds the program's settings and its log and goes at exit, `start ARGS...` (runs the program
# and waits for its window, which WID names; then START_SETTLE seconds, 1.5 unless set), `stop`
# and `screen_band MODE x0,y0,x1,y1` (a look at a band of the screen: scripts/screen-band.py).
BIN="${VELUNATRIX_BIN:-build/velunatrix}"
WORK="$(mktemp -d)"
PID=""
WID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" LIBGL_ALWAYS_SOFTWARE=1
unset VELUNATRIX_PERF VELUNATRIX_STARTUP_TIMING VELUNATRIX_AUTOSTROKE

start() {
  "$BIN" "$@" >"$WORK/log" 2>&1 &
  PID=$!
  # This program's own window, with room for a slow start on a loaded machine. A loaded X server
  # can still hold the closing window of the program stopped before: it is not this one's, and a
  # search that meets it as it goes fails (BadWindow) and is made again.
  WID=""
  for _ in $(seq 1200); do
    WID=$(xdotool search --all --onlyvisible --pid "$PID" --name Velunatrix 2>/dev/null | head -1 || true)
    [ -n "$WID" ] && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
  done
  sleep "${START_SETTLE:-1.5}"
}
stop() {
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  # A program this shell did not start (one `gio launch` ran) is not waited for above: wait until
  # it is gone, or the next search could find its closing window.
  for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  PID=""
}
screen_band() {
  xwd -root -silent >"$WORK/shot.xwd"
  python3 scripts/screen-band.py "$1" "$WORK/shot.xwd" "$2"
}
