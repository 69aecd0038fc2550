#!/usr/bin/env python3
"""Paints with xdotool in the real program on a 20-megapixel camera photo (Debian's Kleiber
photograph, or the file named by VX_BRUSH_PHOTO): a Neon stroke of Brushes, Retouch's first
Smooth stroke after opening, whose smoothed copy is made on a job while the pointer goes on, and
Markup's first Blur pen stroke, which waits in the same way for the blurred copy. Each
stroke must be painted whole: the window's picture changes all along the path, up to the release
point, and stays as it was away from it. With VELUNATRIX_PERF the program reports each frame's
interface time while the button is down; the longest is printed. Needs a display (run it under
xvfb-run -a -s "-screen 0 1280x1024x24")."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check, xdo  # noqa: E402

PHOTO = os.environ.get("VX_BRUSH_PHOTO", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg")


class Program(xdrive.Program):
    """The program started as xdrive starts it, with VELUNATRIX_PERF on and its standard error (the
    frame timing lines) kept in a file."""

    def __init__(self, *args, sheet=196.0, canvas=(6028, 3391)):
        super().__init__(*args, sheet=sheet, canvas=canvas, log=os.path.join(WORK, "frames.log"),
                         env={"VELUNATRIX_PERF": "1"}, settle_timeout=60.0)

    def longest_frame(self):
        """The longest interface time and the longest gap between frames while the button was down."""
        with open(self.log) as f:
            rows = [tuple(map(float, m.groups())) for m in re.finditer(r"frame ui ([\d.]+) ms dt ([\d.]+) ms", f.read())]
        return (max(r[0] for r in rows), max(r[1] for r in rows)) if rows else (0.0, 0.0)

def changed_along(before, after, pts, off):
    """The share of points along the path whose 5 x 5 block changed, and the largest change at
    the points `off` it (which must stay as they were)."""
    def diff(x, y):
        return xdrive.block_change(before, after, x, y)
    on = [diff(x, y) for x, y in pts]
    return sum(d > 1.0 for d in on) / len(on), max(diff(x, y) for x, y in off)


def stroke_check(name, args, chip, y, x0, x1, settle_job, sheet=196.0):
    p = Program(*args, sheet=sheet)
    try:
        if chip:  # (x, y) in the sheet, whose rows are 720 points wide, centred
            p.click((p.w - 720) / 2 + chip[0], p.top + chip[1], wait=1.0)
        before = p.shot()
        a, b = p.screen(x0, y), p.screen(x1, y)
        p.drag_points(a, b)
        if settle_job:
            p.still(timeout=60.0, gap=0.5)
        else:
            time.sleep(1.0)
        after = p.shot()
        pts = [p.screen(x0 + (x1 - x0) * (i + 0.5) / 40, y) for i in range(40)]
        off = [p.screen(x0 + (x1 - x0) * (i + 0.5) / 10, y - 0.2) for i in range(10)]
        share, stray = changed_along(before, after, pts, off)
        ui, gap = p.longest_frame()
        print(f"     {name}: longest interface frame {ui:.1f} ms, longest gap between frames {gap:.1f} ms")
        check(f"{name} painted whole", share >= 0.95, f"{share:.2f} of the path changed")
        check(f"{name} painted only along its path", stray < 1.0, f"{stray:.1f} off the path")
    finally:
        p.stop()


# Brushes' Neon chip is the second of its row; the stroke crosses the photo's middle.
stroke_check("Neon stroke", [PHOTO, "--tool", "brushes"], (101, 26), 0.45, 0.1, 0.9, False)
# Retouch opens in Smooth: its first stroke waits for the smoothed copy, over the bark.
stroke_check("Retouch first stroke", [PHOTO, "--tool", "retouch"], None, 0.6, 0.03, 0.36, True)
# Markup's Blur pen is the last of the pen sizes, in the second row; the stroke crosses the bark.
stroke_check("Blur pen first stroke", [PHOTO, "--tool", "markup"], (250, 102), 0.6, 0.03, 0.36, True, sheet=178.0)

xdrive.finish("brush stroke")
