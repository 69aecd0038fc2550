"""What the xdotool drives share: starting the real program with a private configuration and a
known project path, mapping canvas fractions to window points, real presses, moves and releases,
keys, Ctrl+S and reading the written project back, and counting the checks that failed."""
import ctypes
import json
import os
import struct
import subprocess
import tempfile
import time
import zipfile

BIN = os.environ.get("VELUNATRIX_BIN", "build/velunatrix")
WORK = tempfile.mkdtemp()
ENV = dict(os.environ, XDG_CONFIG_HOME=WORK + "/config", XDG_DATA_HOME=WORK + "/data", LIBGL_ALWAYS_SOFTWARE="1")
for k in ("VELUNATRIX_PERF", "VELUNATRIX_STARTUP_TIMING", "VELUNATRIX_AUTOSTROKE"):
    ENV.pop(k, None)
TOP_BAR = 56.0
failures = 0
# A connection of the drive's own for as long as it runs: without a client left between two
# programs the X server resets, which drops the keys bound meanwhile and, while it resets, can
# turn the next program away ("Failed to open display").
_X = ctypes.CDLL("libX11.so.6")
_X.XOpenDisplay.restype = ctypes.c_void_p
DISPLAY_HELD = _X.XOpenDisplay(None)


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout


def block_change(before, after, x, y):
    """The mean change of the colour channels over the 5 x 5 block about window point (x, y)
    between two window pictures (Program.shot)."""
    line, a = before
    b = after[1]
    total = 0
    for yy in range(y - 2, y + 3):
        for xx in range(x - 2, x + 3):
            i = yy * line + xx * 4
            total += sum(abs(a[i + c] - b[i + c]) for c in range(3))
    return total / 75.0


class Program:
    """The program started with args; its editor shows a cw x ch canvas above a sheet of the given
    height."""

    def __init__(self, *args, sheet, canvas, log=None, env=None, settle_timeout=15.0):
        """`log` names a file for the program's standard error (its timing lines with
        VELUNATRIX_PERF=1 in `env`, which is added to the drive's environment); a 20-megapixel
        photo wants a longer `settle_timeout` on a loaded machine."""
        self.out = os.path.join(WORK, "out.vnp")
        if os.path.exists(self.out):
            os.remove(self.out)
        self.log = log
        env = dict(ENV, **(env or {}), VELUNATRIX_PROJECT_OUT=self.out)
        self.err = log or os.path.join(WORK, "stderr.log")
        with open(self.err, "w") as err:
            self.proc = subprocess.Popen([BIN, *args], env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.wid = self.window()
        self.keys = {}  # the characters bound to keys of their own (keep_keys_for), and their codes
        self.settle(timeout=settle_timeout)
        geo = xdo("getwindowgeometry", "--shell", self.wid)
        vals = dict(line.split("=") for line in geo.split())
        self.w, self.h = float(vals["WIDTH"]), float(vals["HEIGHT"])
        self.sheet = sheet
        self.set_canvas(*canvas)

    def window(self, timeout=180.0):
        """The program's own window once it shows: found by the program's process id, so that
        the closing window of a program stopped before (a loaded X server takes its time to
        let it go) is never taken for it; a search that meets that window as it goes fails
        (BadWindow) and is made again. A program that ends before its window shows is a
        failure that says how it ended."""
        end = time.time() + timeout
        while True:
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                                    "--name", "Velunatrix"], capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            if self.proc.poll() is not None:
                with open(self.err, errors="replace") as f:
                    said = f.read()[-2000:].strip()
                raise RuntimeError(f"the program ended with {self.proc.returncode} before its window showed: {said}")
            if time.time() > end:
                raise RuntimeError(f"no window of the program after {timeout:.0f} s")
            time.sleep(0.1)

    def keep_keys_for(self, text):
        """Binds each character of text beyond ASCII to a key of its own for the rest of the run
        (the empty key codes first, then the multimedia keys the program has no use for). xdotool
        then types it with that key. Left to itself, xdotool maps a spare key to the character
        for one press and maps it back at once: a busy program that looks the key up after that
        reads the wrong character or none. A binding that stays has no such race: the program
        sees the change of the map before the key events that follow it."""
        new = [c for c in dict.fromkeys(text) if ord(c) > 0x7e and c not in self.keys]
        if not new:
            return
        if not hasattr(self, "spare"):
            rows = [line.split("=", 1) for line in subprocess.run(
                ["xmodmap", "-pke"], capture_output=True, text=True, check=True).stdout.splitlines()]
            codes = [(int(k.split()[1]), v.split()) for k, v in rows]
            self.spare = [c for c, syms in codes if not syms] + sorted(
                (c for c, syms in codes if syms and syms[0].startswith("XF86")), reverse=True)
        exprs = []
        for c in new:
            code = self.spare.pop(0)
            self.keys[c] = code
            exprs += ["-e", f"keycode {code} = U{ord(c):04X} U{ord(c):04X}"]
        subprocess.run(["xmodmap", *exprs], check=True)

    def settle(self, timeout=15.0):
        """Waits until the editor is up and has stopped moving: the window's title names the
        document (the editor's title, "name — Velunatrix"), then three dumps of the window
        0.3 s apart are the same (the photo drawn, the tool's sheet slid in). A
        loaded machine draws its first frames late, so a fixed pause is not enough; past the
        timeout the drive goes on as it is."""
        end = time.time() + timeout
        time.sleep(0.5)
        while time.time() < end and "—" not in xdo("getwindowname", self.wid):
            time.sleep(0.1)
        last, same = None, 0
        while time.time() < end:
            shot = subprocess.run(["xwd", "-id", self.wid, "-silent"], capture_output=True).stdout
            same = same + 1 if shot and shot == last else 0
            if same == 2:
                break
            last = shot
            time.sleep(0.3)
        time.sleep(0.25)

    def shot(self):
        """The window's picture: (bytes per row, the pixel bytes, BGRX) of an xwd dump of a 24-bit
        screen."""
        xwd = subprocess.run(["xwd", "-id", self.wid, "-silent"], capture_output=True, check=True).stdout
        head = struct.unpack(">25I", xwd[:100])
        size, height, line, colours = head[0], head[5], head[12], head[19]
        start = size + 12 * colours
        return line, xwd[start:start + line * height]

    def still(self, timeout=30.0, gap=0.3):
        """Until three window pictures `gap` s apart are alike (a job's busy ring has gone); the
        last of them."""
        end, last, same = time.time() + timeout, None, 0
        while time.time() < end and same < 2:
            pic = self.shot()
            same = same + 1 if pic == last else 0
            last = pic
            time.sleep(gap)
        return last

    def set_sheet(self, sheet):
        """The sheet's height: the canvas is fitted into what is left above it."""
        self.sheet = sheet
        self.set_canvas(self.cw, self.ch)

    def set_canvas(self, cw, ch):
        """The fitted view of a cw x ch canvas: where image points land in the window."""
        self.top = self.h - self.sheet
        area_h = self.h - TOP_BAR - self.sheet
        self.zoom = min(min((self.w - 24) / cw, (area_h - 24) / ch), 8.0)
        self.cx, self.cy = self.w / 2, TOP_BAR + area_h / 2
        self.cw, self.ch = cw, ch

    def screen(self, fx, fy):
        """The window point of the image point at fractions (fx, fy) of the canvas."""
        return (round(self.cx + (fx - 0.5) * self.cw * self.zoom), round(self.cy + (fy - 0.5) * self.ch * self.zoom))

    def image_point(self, x, y):
        """The canvas point (in canvas pixels) under the window point (x, y)."""
        return ((x - self.cx) / self.zoom + self.cw / 2, (y - self.cy) / self.zoom + self.ch / 2)

    def quick_drag_points(self, *pts):
        """Press at the first window point, jump through the others with no pause between the
        moves, release at the last at once: a quick hand on a busy program, whose frames then
        see the drag start far past the press and the release come with the last moves."""
        xdo("mousemove", "--window", self.wid, *pts[0])
        time.sleep(0.1)
        xdo("mousedown", 1)
        for x, y in pts[1:]:
            xdo("mousemove", "--window", self.wid, x, y)
        xdo("mouseup", 1)
        time.sleep(0.5)

    def drag_points(self, *pts):
        """Press at the first window point, move through the others, release."""
        xdo("mousemove", "--window", self.wid, *pts[0])
        time.sleep(0.1)
        xdo("mousedown", 1)
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            # Small steps, as a hand moves: the drag starts within a few points of the press.
            steps = max(8, round(max(abs(x1 - x0), abs(y1 - y0)) / 4))
            for i in range(1, steps + 1):
                t = i / steps
                xdo("mousemove", "--window", self.wid, round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t))
                time.sleep(0.01)
        time.sleep(0.1)
        xdo("mouseup", 1)
        time.sleep(0.25)

    def drag(self, *points):
        """The same through image points given as canvas fractions."""
        self.drag_points(*[self.screen(*q) for q in points])

    def click(self, x, y, wait=0.35):
        xdo("mousemove", "--window", self.wid, round(x), round(y))
        time.sleep(0.1)
        xdo("click", 1)
        time.sleep(wait)

    def key(self, *keys, wait=0.4):
        xdo("key", *keys)
        time.sleep(wait)

    def type_slowly(self, text):
        """One character at a time, each beyond ASCII on a key bound to it (keep_keys_for)."""
        self.keep_keys_for(text)
        for ch in text:
            xdo("type", "--delay", 120, ch)
            time.sleep(0.3)
        time.sleep(0.4)

    def saved(self, timeout=20.0, member=None, read=None):
        """Ctrl+S, then of the written project: the bytes of member, or read(zip), or else its
        manifest."""
        if os.path.exists(self.out):
            os.remove(self.out)
        self.key("ctrl+s")
        end = time.time() + timeout
        while time.time() < end:
            try:
                with zipfile.ZipFile(self.out) as z:
                    if member:
                        return z.read(member)
                    return read(z) if read else json.loads(z.read("manifest.json"))
            except (FileNotFoundError, zipfile.BadZipFile, KeyError, OSError):
                time.sleep(0.2)
        return None

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def check(name, ok, detail=""):
    global failures
    if ok:
        print(f"ok   {name}")
    else:
        failures += 1
        print(f"FAIL {name} {detail}")


def drive(program, name, args, sheet, body):
    """Starts program(*args, sheet=sheet), runs body on it and stops it; a drive that broke is a
    failed check, not a crash of the whole check."""
    p = program(*args, sheet=sheet)
    try:
        body(p)
    except Exception as e:
        check(name, False, repr(e))
    finally:
        p.stop()


def finish(what):
    """The exit of a check script: non-zero when any check failed."""
    if failures:
        print(f"{failures} {what} check(s) failed")
        raise SystemExit(1)
    print(f"all {what} checks passed")
