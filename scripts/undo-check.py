#!/usr/bin/env python3
"""Undo and redo with xdotool in the real program on Debian's 24-megapixel "Painting Colors"
photograph and on a 1024 x 576 copy of the "Fossa" one: a Neon stroke of Brushes applied with
Return and the view fitted again ("f"), then Ctrl+Z, Ctrl+Y and Ctrl+Z again. Once the window is
still after each key the photo's rectangle shows the photo as opened (after an undo) or as
painted (after the redo), exactly. The primary button is held on the top bar meanwhile, so that
VELUNATRIX_PERF writes each frame's interface time; the longest frame after the keys and the
canvas renders are printed.
VX_UNDO_PHOTOS (paths separated by ":") names other photos. Needs a display (run it under
xvfb-run -a -s "-screen 0 1280x1024x24")."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check, xdo  # noqa: E402

STRIP = 84.0  # the tool strip under the canvas while no tool is open
SHEET = 196.0  # Brushes' sheet
TOAST = 3.5  # seconds: the status ("Undo", "Redo") is gone from the window


def small_fossa():
    """A 1024 x 576 JPEG of the Fossa photograph, in the drive's folder."""
    path = os.path.join(WORK, "fossa-small.jpg")
    ppm = subprocess.run(["djpeg", "-scale", "1/4", "/usr/share/backgrounds/Fossa_by_Jasper_Roks.jpg"],
                         capture_output=True, check=True).stdout
    with open(path, "wb") as f:
        f.write(subprocess.run(["cjpeg", "-quality", "92"], input=ppm, capture_output=True, check=True).stdout)
    return path


def size_of(path):
    """The width and height of a JPEG as djpeg decodes it."""
    ppm = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=True).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s", ppm)
    return int(m.group(1)), int(m.group(2))


class Program(xdrive.Program):
    def __init__(self, *args, sheet, canvas):
        super().__init__(*args, sheet=sheet, canvas=canvas, log=os.path.join(WORK, "undo.log"),
                         env={"VELUNATRIX_PERF": "1"}, settle_timeout=60.0)

    def log_text(self):
        with open(self.log) as f:
            return f.read()


def held_key(p, key):
    """The key pressed while the primary button is held on an empty part of the top bar (so
    that VELUNATRIX_PERF writes each frame's interface time); the window's picture once it is
    still, and the interface times of the frames drawn meanwhile."""
    seen = len(re.findall(r"frame ui [\d.]+ ms", p.log_text()))
    xdo("mousemove", "--window", p.wid, int(p.w * 0.43), 28)
    time.sleep(0.1)
    xdo("mousedown", 1)
    time.sleep(0.3)
    xdo("key", key)
    time.sleep(1.5)
    xdo("mouseup", 1)
    time.sleep(TOAST)
    picture = p.still(timeout=60.0)
    frames = [float(v) for v in re.findall(r"frame ui ([\d.]+) ms", p.log_text())][seen:]
    return picture, frames


def canvas_rows(p, picture):
    """The photo's rectangle in a window picture, 16 points in from its edges: what the undo's
    buttons, the rail's layer count and the selected layer's handles leave alone."""
    line, px = picture
    (x0, y0), (x1, y1) = p.screen(0.0, 0.0), p.screen(1.0, 1.0)
    return [px[y * line + 4 * (x0 + 16):y * line + 4 * (x1 - 16)] for y in range(y0 + 16, y1 - 16)]


def differ_box(a, b, w):
    """The box (x0, y0, x1, y1) of the window pixels where two pictures differ, or None."""
    line, pa = a
    pb = b[1]
    box = None
    for y in range(len(pa) // line):
        ra, rb = pa[y * line:(y + 1) * line], pb[y * line:(y + 1) * line]
        if ra == rb:
            continue
        xs = [x for x in range(int(w)) if ra[4 * x:4 * x + 3] != rb[4 * x:4 * x + 3]]
        if not xs:
            continue
        box = (min(xs), y, max(xs) + 1, y + 1) if box is None else (
            min(box[0], min(xs)), box[1], max(box[2], max(xs) + 1), y + 1)
    return box


def run(path):
    name = os.path.basename(path)
    w, h = size_of(path)
    # The photo as opened, in the fitted view without a tool.
    p = Program(path, sheet=STRIP, canvas=(w, h))
    try:
        opened = p.still(timeout=60.0)
    finally:
        p.stop()

    def body(p):
        p.click((p.w - 720) / 2 + 101, p.top + 26, wait=1.0)  # Neon, the second chip of its row
        p.drag(*[(0.1 + 0.8 * i / 8, 0.45 + 0.1 * (i % 2)) for i in range(9)])
        p.still(timeout=60.0)
        p.key("Return", wait=TOAST)
        p.set_sheet(STRIP)
        p.key("f", wait=0.5)  # fitted again over the strip, as the photo was opened
        painted = p.still(timeout=60.0)
        check(f"{name}: the applied stroke is drawn", canvas_rows(p, painted) != canvas_rows(p, opened))
        renders_before = len(re.findall(r"canvas k=", p.log_text()))
        longest = 0.0
        for key, want, what in (("ctrl+z", opened, "undone"), ("ctrl+y", painted, "redone"),
                                ("ctrl+z", opened, "undone again")):
            picture, frames = held_key(p, key)
            longest = max([longest] + frames)
            check(f"{name}: {what}, the canvas shows the photo as {'opened' if want is opened else 'painted'}",
                  canvas_rows(p, picture) == canvas_rows(p, want),
                  f"{len(frames)} frames seen; the window differs in {differ_box(picture, want, p.w)}")
        renders = [float(v) for v in re.findall(r"canvas k=\d+ \d+x\d+ in ([\d.]+) ms", p.log_text())][renders_before:]
        print(f"     {name} {w}x{h}: longest interface frame around the undos and the redo "
              f"{longest:.1f} ms; canvas renders {len(renders)} (longest {max(renders, default=0):.1f} ms)")

    xdrive.drive(lambda *args, sheet: Program(*args, sheet=sheet, canvas=(w, h)), f"{name} undo and redo",
                 [path, "--tool", "brushes"], SHEET, body)


def main():
    photos = os.environ.get("VX_UNDO_PHOTOS")
    paths = photos.split(":") if photos else ["/usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg",
                                              small_fossa()]
    for path in paths:
        run(path)
    xdrive.finish("undo")


main()
