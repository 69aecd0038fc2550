#!/usr/bin/env python3
"""Drives the tools whose work on a large photo runs on a job with xdotool, on the 20-megapixel
"Kleiber" photograph (or VX_DRIVE_PHOTO): a key pressed while a job works lands. Fit opened on
the photo and Enter pressed at once applies the fit when its background lands (that job takes a
few tenths of a second, often done before the window is first seen, so its drawing is not
checked); Remove BG keeps drawing (the busy ring turns) while it searches, and Enter after the
search applies the cut-out; Flip/Rotate's Straighten slider dragged keeps the window answering
the window manager's pings (scripts/wm-ping.py) while the photo is straightened on a job, and
Enter applies it; Selection's Fill clicked over the scripted ellipse does the same. Remove in Best
quality fills a stroke over the bird's beak (its chips change the sheet's hint). Remove: a
removal brushed and run, then a second one and Ctrl+Z 0.3 s into it: the undo takes the first
removal back, the second is let go, and the saved photo is the one opened, also after the second
removal would have landed (Ctrl+Y then brings the first back). Retouch: two quick strokes, the
second begun while the first one's smoothed copy is still being made: both are painted once it
lands, each its own undo step. Each drive saves the project with Ctrl+S and reads its manifest or
its layer. VX_DRIVE_PHOTO names another photo and VX_DRIVE_CANVAS its size ("4096x2304"). Needs
a display (run it under xvfb-run -a)."""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import check, xdo  # noqa: E402

PHOTO = os.environ.get("VX_DRIVE_PHOTO", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg")
CANVAS = tuple(int(v) for v in os.environ.get("VX_DRIVE_CANVAS", "6028x3391").split("x"))


class Program(xdrive.Program):
    def __init__(self, *args, sheet=196.0, canvas=CANVAS):
        super().__init__(*args, sheet=sheet, canvas=canvas)

    def sheet_click(self, x, y, wait=0.1):
        """A click at (x, y) of the sheet, whose rows are 720 points wide, centred."""
        self.click((self.w - 720) / 2 + x, self.top + y, wait=wait)

    def settle(self, timeout=15.0):
        """Only until the window exists: the drives act while the job still works."""
        end = time.time() + timeout
        while time.time() < end and "—" not in xdo("getwindowname", self.wid):
            time.sleep(0.05)


def dumps_differ(p, n=3, gap=0.25):
    """Whether n dumps of the window taken gap seconds apart all differ: frames keep coming."""
    shots = []
    for _ in range(n):
        shots.append(subprocess.run(["xwd", "-id", p.wid, "-silent"], capture_output=True).stdout)
        time.sleep(gap)
    return all(a != b for a, b in zip(shots, shots[1:]))


def canvas_of(m):
    return (m["canvas"]["width"], m["canvas"]["height"]) if m else None


def fit(p):
    p.key("Return", wait=0.1)  # Apply while the background is being made
    xdrive.Program.settle(p, timeout=60.0)
    fitted = canvas_of(p.saved())
    p.key("ctrl+z")
    undone = canvas_of(p.saved())
    check("fit: Enter pressed during the job applies the fit when it lands, as one undo step",
          fitted == (max(CANVAS), max(CANVAS)) and undone == CANVAS, (fitted, undone))


def remove_bg(p):
    time.sleep(0.3)
    check("remove bg: the window draws while the subject is searched", dumps_differ(p))
    xdrive.Program.settle(p, timeout=60.0)  # the search lands
    p.key("Return")
    cut = p.saved(timeout=40.0, member="layers/0001.png")
    p.key("ctrl+z")
    photo = p.saved(timeout=40.0, member="layers/0001.png")
    check("remove bg: Enter after the search applies the cut-out as one undo step",
          cut is not None and photo is not None and cut != photo)


def changed_share(before, after, pts, by=1.0):
    """The share of the window points whose 5 x 5 block differs between the two pictures by more
    than `by` on average (a canvas drawn again after a step may differ from the first drawing by
    a few levels where the photo has fine detail)."""
    def diff(x, y):
        return xdrive.block_change(before, after, x, y)
    return sum(diff(x, y) > by for x, y in pts) / len(pts)


def remove_undo(p):
    xdrive.Program.settle(p, timeout=60.0)  # the photo fully shown before anything is brushed
    layer = "layers/0001.png"
    opened = p.shot()  # (Ctrl+S would apply the open tool: the project is saved at the end)
    bird = [(0.44, 0.42), (0.45, 0.5), (0.46, 0.58)]  # the nuthatch on the trunk
    wide = [(0.6, 0.62), (0.9, 0.62), (0.9, 0.75), (0.6, 0.75)]  # a wide patch of the background
    on_bird = [p.screen(0.44 + 0.02 * t / 10, 0.42 + 0.16 * t / 10) for t in range(11)]
    on_wide = [p.screen(0.6 + 0.3 * t / 10, y) for t in range(11) for y in (0.62, 0.75)]
    p.drag(*bird)
    p.sheet_click(668, 78)  # Remove
    xdrive.Program.settle(p, timeout=120.0)  # the first removal lands
    first = p.shot()
    check("remove: the first removal lands", changed_share(opened, first, on_bird, 12) >= 0.6,
          changed_share(opened, first, on_bird, 12))
    p.drag(*wide)
    p.sheet_click(668, 78)  # the second removal: a slow one
    time.sleep(0.3)
    p.key("ctrl+z", wait=0.1)
    time.sleep(8.0)  # past the time the second removal would need
    xdrive.Program.settle(p, timeout=60.0)
    p.sheet_click(180, 78)  # Clear: the brushed area's tint goes, the photo under it shows
    xdrive.Program.settle(p, timeout=30.0)
    undone = p.shot()
    check("remove: Ctrl+Z during the second removal takes the first back at once",
          changed_share(opened, undone, on_bird, 12) < 0.1, changed_share(opened, undone, on_bird, 12))
    check("remove: and the second removal never lands", changed_share(opened, undone, on_wide, 12) < 0.1,
          changed_share(opened, undone, on_wide, 12))
    p.key("ctrl+y")
    xdrive.Program.settle(p, timeout=30.0)
    redone = p.shot()
    check("remove: Ctrl+Y brings the first removal back, alone",
          changed_share(opened, redone, on_bird, 12) >= 0.6 and changed_share(opened, redone, on_wide, 12) < 0.1)
    p.key("Return")  # Apply: the one removal is one step of the History
    applied = p.saved(timeout=60.0, member=layer)
    p.key("ctrl+z")
    photo = p.saved(timeout=60.0, member=layer)
    check("remove: the saved project holds the removal as one step",
          applied is not None and photo is not None and applied != photo)


def retouch_two_strokes(p):
    xdrive.Program.settle(p, timeout=60.0)
    before = p.shot()
    y0, y1, x0, x1 = 0.5, 0.7, 0.04, 0.3  # over the bark, the Smooth copy shows there
    for y in (y0, y1):  # one after the other with no pause: the second comes while the copy is made
        xdo("mousemove", "--window", p.wid, *p.screen(x0, y))
        xdo("mousedown", 1)
        for i in range(1, 11):
            xdo("mousemove", "--window", p.wid, *p.screen(x0 + (x1 - x0) * i / 10, y))
        xdo("mouseup", 1)
    xdrive.Program.settle(p, timeout=90.0)  # the copy lands and both strokes are painted
    after = p.shot()
    first = [p.screen(x0 + (x1 - x0) * (i + 0.5) / 20, y0) for i in range(20)]
    second = [p.screen(x0 + (x1 - x0) * (i + 0.5) / 20, y1) for i in range(20)]
    check("retouch: the first stroke is painted", changed_share(before, after, first) >= 0.9,
          changed_share(before, after, first))
    check("retouch: the second stroke, begun while the copy was made, is painted too",
          changed_share(before, after, second) >= 0.9, changed_share(before, after, second))
    p.key("ctrl+z")
    xdrive.Program.settle(p, timeout=30.0)
    one_undone = p.shot()
    check("retouch: one Ctrl+Z takes back the second stroke alone",
          changed_share(before, one_undone, second) < 0.1 and changed_share(before, one_undone, first) >= 0.9)


def start_pings(p, count=4, gap=0.1):
    """Pings of the window (scripts/wm-ping.py) sent in the background from now on."""
    return subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "wm-ping.py"),
                             str(int(p.wid)), str(count), "2", str(gap)], stdout=subprocess.PIPE, text=True)


def pings_under(pinger, count, limit_ms=200.0):
    """Whether every ping came back within limit_ms; the round trips."""
    out = pinger.communicate(timeout=60)[0]
    trips = [None if v == "timeout" else float(v) for v in out.split()]
    return len(trips) == count and all(v is not None and v < limit_ms for v in trips), trips


def straighten(p):
    y = p.h - 61  # the Straighten slider's row, its knob at 0 in the middle of the track
    track0, track1 = 195.0 / 920.0 * p.w, 761.0 / 920.0 * p.w
    knob = (track0 + track1) / 2
    pinger = start_pings(p, count=12)  # during the drag and the jobs after it
    p.drag_points((round(knob), round(y)), (round(knob + (track1 - track0) * 0.12), round(y)))
    ok, trips = pings_under(pinger, 12)
    check("straighten: the window answers pings while the slider is dragged and the photo straightened", ok, trips)
    print(f"     straighten: ping round trips {trips} ms")
    xdrive.Program.settle(p, timeout=60.0)
    p.key("Return")
    m = p.saved(timeout=40.0)
    first = m["layers"][0] if m and m.get("layers") else {}
    check("straighten: Enter applies the straightened photo (larger than the canvas, centred)",
          m is not None and canvas_of(m) == (6028, 3391) and first.get("x", 0) < 0, first)
    p.key("ctrl+z")
    m = p.saved(timeout=40.0)
    first = m["layers"][0] if m and m.get("layers") else {}
    check("straighten: one undo step brings the photo back", first.get("x") == 0, first)


def selection_fill(p):
    pinger = start_pings(p, count=6, gap=0.05)
    p.click(349, p.h - 103, wait=0.05)  # Fill, in the sheet's action row
    ok, trips = pings_under(pinger, 6)
    check("selection: the window answers pings while Fill works", ok, trips)
    print(f"     selection: ping round trips {trips} ms")
    xdrive.Program.settle(p, timeout=60.0)
    p.key("Return")
    filled = p.saved(timeout=40.0, member="layers/0001.png")
    p.key("ctrl+z")
    photo = p.saved(timeout=40.0, member="layers/0001.png")
    check("selection: Fill lands and Enter applies it as one undo step",
          filled is not None and photo is not None and filled != photo)


def sheet_point(p, dx, dy):
    """A point of the option sheet: dx from its content's left edge, dy below its top."""
    width = min(p.w - 24, 720.0)
    return ((p.w - width) / 2 + dx, p.h - p.sheet + 10 + dy)


def hint_line(p):
    """The pixels of the sheet's last rows (its hint line) from a dump of the window."""
    d = subprocess.run(["xwd", "-id", p.wid, "-silent"], capture_output=True).stdout
    header, ncolours = struct.unpack(">I", d[0:4])[0], struct.unpack(">I", d[76:80])[0]
    height, line = struct.unpack(">I", d[20:24])[0], struct.unpack(">I", d[48:52])[0]
    start = header + ncolours * 12
    return d[start + (height - 45) * line:start + (height - 15) * line]


def remove_best(p):
    """Best quality on the 20 MP photo: Fast changes the sheet's hint line (it is for small
    blemishes) and Best quality brings it back; a stroke over the bird's beak, Remove, and the
    job's fill lands as one undo step."""
    xdrive.Program.settle(p, timeout=30.0)
    best = hint_line(p)
    p.click(*sheet_point(p, 120, 66))   # "Fast"
    fast = hint_line(p)
    p.click(*sheet_point(p, 40, 66))    # "Best quality"
    check("remove: Fast's hint line is its own, Best quality's comes back",
          best != fast and hint_line(p) == best)
    p.drag((0.49, 0.575), (0.515, 0.60), (0.535, 0.64))  # the beak, head to tip
    p.click(*sheet_point(p, 667, 68))   # "Remove"
    time.sleep(1.0)
    xdrive.Program.settle(p, timeout=120.0)  # the removal job lands
    p.key("Return")
    filled = p.saved(timeout=60.0, member="layers/0001.png")
    p.key("ctrl+z")
    undone = p.saved(timeout=60.0, member="layers/0001.png")
    check("remove: Best quality on 20 MP fills the brushed beak, one undo step",
          filled is not None and undone is not None and filled != undone,
          (filled and len(filled), undone and len(undone)))


xdrive.drive(Program, "remove", ["--tool", "remove", PHOTO], 150.0, remove_undo)
xdrive.drive(Program, "retouch", ["--tool", "retouch", PHOTO], 196.0, retouch_two_strokes)
xdrive.drive(Program, "fit", ["--tool", "fit", PHOTO], 130.0, fit)
xdrive.drive(Program, "remove best", ["--tool", "remove", PHOTO], 150.0, remove_best)
xdrive.drive(Program, "remove bg", ["--tool", "removebg", PHOTO], 196.0, remove_bg)
xdrive.drive(Program, "straighten", ["--tool", "fliprotate", PHOTO], 150.0, straighten)
xdrive.drive(Program, "selection", ["--tool", "selection", "--run", PHOTO], 194.0, selection_fill)
xdrive.finish("job drive")
