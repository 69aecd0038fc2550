#!/usr/bin/env python3
"""Drives gestures with xdotool in the real program, on the 20-megapixel Kleiber photograph and on
a small picture made here: Space held with a drag pans the view and leaves the layer under the
press where it was, and Edit Layer's Opacity slider pulled quickly (the press, the moves and the
release sent in one burst, which a busy program sees as a press and, a frame later, a release far
from it) ends at the release, as the saved project shows. Needs a display (run it under
xvfb-run -a -s "-screen 0 1280x1024x24")."""
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check, xdo  # noqa: E402

BIG_PHOTO = os.environ.get("VX_GESTURE_PHOTO", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg")
BIG_CANVAS = (6028, 3391)
SMALL_CANVAS = (640, 400)
EDIT_SHEET = 108.0     # Edit Layer's sheet with no sub-mode open
OPACITY_SHEET = 172.0  # with its Opacity row


def small_photo():
    """A 640 x 400 picture with a diagonal colour ramp, written as a PNG."""
    w, h = SMALL_CANVAS
    rows = b"".join(b"\0" + bytes(v for x in range(w) for v in ((x * 255) // w, (y * 255) // h, 128))
                    for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
    path = os.path.join(WORK, "small.png")
    with open(path, "wb") as f:
        f.write(png)
    return path


class Program(xdrive.Program):
    """The program on a photo with Edit Layer's --run: a smiley layer of its own, selected, in the
    middle of the canvas, and Edit Layer open on it."""

    def __init__(self, *args, sheet, canvas):
        super().__init__(*args, sheet=sheet, canvas=canvas, settle_timeout=60.0)

    def opacity_chip(self):
        """The strip's first entry, Opacity: the ten entries are 74 points apart about the middle."""
        return round(self.w / 2 - 323), round(self.h - EDIT_SHEET + 48)

    def opacity_track(self, value):
        """The window point of a value 0..1 on the Opacity slider's track: the sheet's rows are at
        most 720 points wide about the middle, the track from 95 points in to 59 short of the end."""
        half = min(360.0, self.w / 2 - 12)
        left, right = self.w / 2 - half, self.w / 2 + half
        x0, x1 = left + 86 + 9, right - 50 - 9
        return round(x0 + value * (x1 - x0)), round(self.h - OPACITY_SHEET + 43)


def smiley(m):
    found = [layer for layer in (m or {}).get("layers", []) if layer.get("name") == "Photo 2"]
    return found[0] if found else None


def block_shift(before, after, x, y, dx, dy):
    """How far the 9 x 9 block at (x, y) of `before` is from the block at (x + dx, y + dy) of
    `after` (0 when the picture moved by exactly (dx, dy))."""
    line, a = before
    b = after[1]
    total = 0
    for yy in range(y - 4, y + 5):
        for xx in range(x - 4, x + 5):
            i, j = yy * line + xx * 4, (yy + dy) * line + (xx + dx) * 4
            total += sum(abs(a[i + c] - b[j + c]) for c in range(3))
    return total / 243.0


def space_pan(p, label):
    """Edit Layer applied, Space held and the smiley dragged: the view follows, the layer stays."""
    p.key("Return")
    p.set_sheet(84.0)  # the tool strip
    p.still(gap=0.4)
    before_m = p.saved(timeout=60.0)
    p.still(gap=0.4)
    start = smiley(before_m)
    press = p.screen(0.5, 0.5)
    dx, dy = -120, -60
    before = p.shot()
    xdo("mousemove", "--window", p.wid, *press)
    time.sleep(0.2)
    xdo("keydown", "space")
    time.sleep(0.3)
    xdo("mousedown", 1)
    for i in range(1, 13):
        xdo("mousemove", "--window", p.wid, press[0] + dx * i // 12, press[1] + dy * i // 12)
        time.sleep(0.03)
    time.sleep(0.2)
    xdo("mouseup", 1)
    time.sleep(0.2)
    xdo("keyup", "space")
    time.sleep(0.3)
    xdo("mousemove", "--window", p.wid, 5, round(p.h / 2))  # off the layer: no gizmo hover
    p.still(gap=0.4)
    after = p.shot()
    # Points of the photo away from the smiley and its gizmo, in the view before the pan.
    probes = [p.screen(0.8, 0.3), p.screen(0.75, 0.75), p.screen(0.3, 0.8)]
    moved = max(block_shift(before, after, x, y, dx, dy) for x, y in probes)
    stayed = min(block_shift(before, after, x, y, 0, 0) for x, y in probes)
    end = smiley(p.saved(timeout=60.0))
    check(f"space drag on {label} pans the view", moved < 6.0 and stayed > moved, (round(moved, 1), round(stayed, 1)))
    check(f"space drag on {label} leaves the layer", start and end and (start["x"], start["y"]) == (end["x"], end["y"]),
          (start and (start["x"], start["y"]), end and (end["x"], end["y"])))


def quick_opacity(p, label):
    """Opacity pulled from its knob (100 %) to 47 % with the press, moves and release in one burst."""
    p.click(*p.opacity_chip(), wait=0.6)
    p.set_sheet(OPACITY_SHEET)
    p.still(gap=0.4)
    knob, target = p.opacity_track(1.0), p.opacity_track(0.47)
    mid = ((knob[0] + target[0]) // 2, knob[1])
    p.quick_drag_points(knob, mid, target)
    p.still(gap=0.4)
    m = p.saved(timeout=60.0)
    layer = smiley(m)
    got = layer and layer.get("opacity")
    check(f"quick opacity pull on {label} ends at the release", got is not None and abs(got - 0.47) <= 0.01, got)


for label, photo, canvas in (("20 MP", BIG_PHOTO, BIG_CANVAS), ("a small photo", small_photo(), SMALL_CANVAS)):
    if not os.path.exists(photo):
        check(f"photo for {label}", False, photo)
        continue
    args = [photo, "--tool", "layeredit", "--run"]
    xdrive.drive(lambda *a, sheet: Program(*a, sheet=sheet, canvas=canvas), f"opacity on {label}", args,
                 EDIT_SHEET, lambda p: quick_opacity(p, label))
    xdrive.drive(lambda *a, sheet: Program(*a, sheet=sheet, canvas=canvas), f"space pan on {label}", args,
                 EDIT_SHEET, lambda p: space_pan(p, label))

xdrive.finish("gesture")
