#!/usr/bin/env python3
"""Drives the tools whose work on a large photo runs on a job with xdotool, on the 20-megapixel
"Kleiber" photograph (or VX_DRIVE_PHOTO): a key pressed while a job works lands. Fit opened on
the photo and Enter pressed at once applies the fit when its background lands (that job takes a
few tenths of a second, often done before the window is first seen, so its drawing is not
checked); Remove BG keeps drawing (the busy ring turns) while it searches, and Enter after the
search applies the cut-out; Flip/Rotate's Straighten slider dragged keeps the window answering
the window manager's pings (scripts/wm-ping.py) while the photo is straightened on a job, and
Enter applies it; Selection's Fill clicked over the scripted ellipse does the same. Each drive saves the project with Ctrl+S and reads its
manifest. Needs a display (run it under xvfb-run -a)."""
import os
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


xdrive.drive(Program, "fit", ["--tool", "fit", PHOTO], 130.0, fit)
xdrive.drive(Program, "remove bg", ["--tool", "removebg", PHOTO], 196.0, remove_bg)
xdrive.drive(Program, "straighten", ["--tool", "fliprotate", PHOTO], 150.0, straighten)
xdrive.drive(Program, "selection", ["--tool", "selection", "--run", PHOTO], 194.0, selection_fill)
xdrive.finish("job drive")
