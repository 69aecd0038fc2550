#!/usr/bin/env python3
"""Drives the tools whose work on a large photo runs on a job with xdotool, on the 20-megapixel
"Kleiber" photograph (or VX_DRIVE_PHOTO): a key pressed while a job works lands. Fit opened on
the photo and Enter pressed at once applies the fit when its background lands (that job takes a
few tenths of a second, often done before the window is first seen, so its drawing is not
checked); Remove BG keeps drawing (the busy ring turns) while it searches, and Enter after the
search applies the cut-out. Remove in Best quality fills a stroke over the bird's beak (its
chips change the sheet's hint). Each drive saves the project with Ctrl+S and reads its
manifest. Needs a display (run it under xvfb-run -a)."""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import check, xdo  # noqa: E402

PHOTO = os.environ.get("VX_DRIVE_PHOTO", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg")


class Program(xdrive.Program):
    def __init__(self, *args, sheet=196.0, canvas=(6028, 3391)):
        super().__init__(*args, sheet=sheet, canvas=canvas)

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
          fitted == (6028, 6028) and undone == (6028, 3391), (fitted, undone))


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


xdrive.drive(Program, "fit", ["--tool", "fit", PHOTO], 130.0, fit)
xdrive.drive(Program, "remove best", ["--tool", "remove", PHOTO], 150.0, remove_best)
xdrive.drive(Program, "remove bg", ["--tool", "removebg", PHOTO], 196.0, remove_bg)
xdrive.finish("job drive")
