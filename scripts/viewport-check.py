#!/usr/bin/env python3
"""Presses "0" (zoom 1) with xdotool in the real program on Debian's 24-megapixel "Painting
Colors" photograph and its 20-megapixel "Kleiber" one, whose canvas copies are reduced, and on
the 9-megapixel "Fossa" one, whose copy is not, and checks that the window then shows the photo's own
pixels: a 640 x 320 patch of the window's picture (xwd) around the canvas centre equals the crop of
the photo decoded by libjpeg-turbo's djpeg at the place the view puts there, byte for byte. Then a
pan at 100 % (the middle button dragged 450 points out and 370 back, with VELUNATRIX_PERF's frame
lines), and zooming in and out with "+" and "-", after which the window again shows the
photo's own pixels where the view says; the longest interface frame is printed. "F" fits the view
again: the fitted picture is the one drawn before "0"; then "+" and "-" between the fitted view and
half size (and below the fitted view), printing the longest interface frame, and "F" once more
draws the fitted picture of before. Then, on the 24-megapixel photo opened in Adjust, "0" and
the Brightness slider pulled with the pointer: the window's 640 x 320 patch of the live preview
is not the photo's own pixels, and after Enter (Apply at full resolution) the window shows the
same patch byte for byte where the view then puts it (the canvas area has grown by the sheet's
height less the strip's); the longest interface frame of the pull is printed. The same on the
9-megapixel one, whose preview at 100 % was made at full size on the interface thread.
VX_VIEWPORT_PHOTOS (paths separated by ":") names other photos. Needs a display (run it under
xvfb-run -a -s "-screen 0 1280x1024x24")."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check, xdo  # noqa: E402

PHOTOS = os.environ.get(
    "VX_VIEWPORT_PHOTOS",
    "/usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg:"
    "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg:"
    "/usr/share/backgrounds/Fossa_by_Jasper_Roks.jpg").split(":")
STRIP = 84.0  # the tool strip under the canvas while no tool is open


def decoded(path):
    """(width, height, RGB bytes) of the photo as djpeg decodes it."""
    ppm = subprocess.run(["djpeg", "-pnm", path], capture_output=True, check=True).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, ppm[m.end():m.end() + w * h * 3]


class Program(xdrive.Program):
    def __init__(self, *args, sheet=STRIP, canvas=(1, 1)):
        super().__init__(*args, sheet=sheet, canvas=canvas, log=os.path.join(WORK, "viewport.log"),
                         env={"VELUNATRIX_PERF": "1"}, settle_timeout=60.0)

    def frames(self):
        with open(self.log) as f:
            return [float(m.group(1)) for m in re.finditer(r"frame ui ([\d.]+) ms", f.read())]


def mismatches(shot, photo, x0, y0, x1, y1, origin):
    """For window pixels [x0, x1) x [y0, y1) and the photo's pixel under window pixel (0, 0) at
    origin (fractional), the fewest differing pixels over the whole-pixel shifts within one pixel
    of it, and that shift."""
    line, px = shot
    w, h, rgb = photo
    best = None
    for oy in (-1, 0, 1):
        for ox in (-1, 0, 1):
            bad = 0
            for y in range(y0, y1):
                py = int((y + 0.5 + origin[1]) // 1) + oy
                if py < 0 or py >= h:
                    bad += x1 - x0
                    continue
                row = px[y * line:(y + 1) * line]
                for x in range(x0, x1, 1):
                    qx = int((x + 0.5 + origin[0]) // 1) + ox
                    if qx < 0 or qx >= w:
                        bad += 1
                        continue
                    b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
                    o = 3 * (py * w + qx)
                    if (r, g, b) != (rgb[o], rgb[o + 1], rgb[o + 2]):
                        bad += 1
            if best is None or bad < best[0]:
                best = (bad, (ox, oy))
            if bad == 0:
                return best
    return best


def window_rgb(shot, x0, x1, y):
    line, px = shot
    row = px[y * line + 4 * x0:y * line + 4 * x1]
    out = bytearray(3 * (x1 - x0))
    out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
    return bytes(out)


def find_place(shot, photo, x, y, guess, reach=500):
    """The photo pixel (qx, qy) the window pixel (x, y) shows: 96 window pixels of its row found
    in the photo's rows near the guess, the first place whose next rows match too."""
    w, h, rgb = photo
    needle = window_rgb(shot, x, x + 96, y)
    below = window_rgb(shot, x, x + 96, y + 40)
    found = []
    for dy in range(-reach, reach + 1):
        qy = int(guess[1]) + dy
        if qy < 0 or qy + 40 >= h:
            continue
        row = rgb[3 * qy * w:3 * (qy + 1) * w]
        at = row.find(needle)
        while at >= 0:
            if at % 3 == 0:
                qx = at // 3
                o = 3 * ((qy + 40) * w + qx)
                if rgb[o:o + len(below)] == below:
                    found.append((abs(qx - guess[0]) + abs(qy - guess[1]), qx, qy))
            at = row.find(needle, at + 1)
    return min(found)[1:] if found else None


def own_pixels(p, photo, guess_pan, what):
    """The window's picture at 100 % shows the photo's own pixels around the canvas centre: a
    640 x 320 patch equals the photo's crop at the place the view shows there (found near the
    place the pan would put it), byte for byte. Returns the place's shift from the unpanned view."""
    w, h, rgb = photo
    shot = p.still()
    area_h = p.h - xdrive.TOP_BAR - STRIP
    cx, cy = p.w / 2, xdrive.TOP_BAR + area_h / 2
    x0, y0 = int(cx - 320), int(cy - 160)
    guess = (x0 - cx - guess_pan[0] + w / 2, y0 - cy - guess_pan[1] + h / 2)
    place = find_place(shot, photo, x0, y0, guess)
    if place is None:
        check(f"{what}: the window shows the photo's own pixels", False, "no place of the photo matches")
        return None
    qx, qy = place
    bad = 0
    for j in range(320):
        o = 3 * ((qy + j) * w + qx)
        want = rgb[o:o + 3 * 640]
        got = window_rgb(shot, x0, x0 + 640, y0 + j)
        if got != want:
            bad += sum(1 for i in range(640) if got[3 * i:3 * i + 3] != want[3 * i:3 * i + 3])
    shift = (guess[0] - qx, guess[1] - qy)
    check(f"{what}: the window shows the photo's own pixels (at {qx},{qy} under window {x0},{y0})",
          bad == 0 and abs(shift[0]) <= 1 and abs(shift[1]) <= 1 if guess_pan == (0.0, 0.0) else bad == 0,
          f"{bad} pixels differ; shift from the view's place {shift}")
    return shift


def run(path):
    name = os.path.basename(path)
    photo = decoded(path)
    w, h, _ = photo

    def body(p):
        fitted = p.still()
        xdo("mousemove", "--window", p.wid, int(p.w / 2), int(p.h / 2))
        p.key("0", wait=0.3)
        own_pixels(p, photo, (0.0, 0.0), f"{name} {w}x{h} at 100 %")
        # A pan with the middle button (the primary one held too, so that VELUNATRIX_PERF writes
        # each frame's interface time; the pan owns the drag).
        cx, cy = int(p.w / 2), int(p.h / 2)
        xdo("mousedown", 2)
        time.sleep(0.1)
        xdo("mousedown", 1)
        for i in range(1, 41):
            xdo("mousemove", "--window", p.wid, cx - 10 * i, cy - 5 * i)
            time.sleep(0.02)
        for i in range(1, 41):
            xdo("mousemove", "--window", p.wid, cx - 400 + 8 * i, cy - 200 + 4 * i)
            time.sleep(0.02)
        xdo("mouseup", 1)
        xdo("mouseup", 2)
        time.sleep(0.3)
        moved = own_pixels(p, photo, (-80.0, -40.0), f"{name} at 100 % after a pan")
        check(f"{name}: the pan moved the view where the pointer went", moved == (0.0, 0.0) or (
            moved is not None and abs(moved[0]) <= 1 and abs(moved[1]) <= 1), f"shift {moved}")
        frames = p.frames()
        longest_pan = max(frames) if frames else 0.0
        # Zooming in three steps and out two, then "0" again: 100 % is the photo's own pixels.
        for k in ("plus", "plus", "plus", "minus", "minus"):
            p.key(k, wait=0.15)
        p.still()
        p.key("0", wait=0.3)
        own_pixels(p, photo, (0.0, 0.0), f"{name} at 100 % after zooming in and out")
        print(f"     {name}: longest interface frame while panning at 100 %: {longest_pan:.1f} ms "
              f"over {len(frames)} frames")
        with open(p.log) as f:
            log = f.read()
        vp = [float(m.group(1)) for m in re.finditer(r"viewport \d+x\d+ at -?\d+,-?\d+ in ([\d.]+) ms", log)]
        cv = [float(m.group(1)) for m in re.finditer(r"canvas k=\d+ \d+x\d+ in ([\d.]+) ms", log)]
        print(f"     {name}: viewport updates {len(vp)} (longest {max(vp, default=0):.1f} ms), "
              f"canvas renders {len(cv)} (longest {max(cv, default=0):.1f} ms)")
        p.key("f", wait=0.3)
        again = p.still()
        check(f"{name}: fitted again, the window is the fitted picture of before", again == fitted)
        # Zooming between the fitted view and half size, and below the fitted view: each change of
        # the canvas copy's factor is answered by the copy at hand, the new one rendered in the
        # background. Both buttons held still (a pan of nothing) so that each frame's interface
        # time is written.
        seen = len(p.frames())
        canvas_line = r"canvas k=\d+ \d+x\d+ in ([\d.]+) ms"
        with open(p.log) as f:
            renders_before = len(re.findall(canvas_line, f.read()))
        xdo("mousedown", 2)
        time.sleep(0.1)
        xdo("mousedown", 1)
        time.sleep(0.2)
        for k in ("plus", "plus", "plus", "plus", "minus", "minus", "minus", "minus", "minus", "plus"):
            p.key(k, wait=0.25)
        time.sleep(0.5)
        xdo("mouseup", 1)
        xdo("mouseup", 2)
        zoom_frames = p.frames()[seen:]
        with open(p.log) as f:
            zoom_renders = [float(v) for v in re.findall(canvas_line, f.read())[renders_before:]]
        print(f"     {name}: longest interface frame while zooming between fitted and half size: "
              f"{max(zoom_frames, default=0.0):.1f} ms over {len(zoom_frames)} frames; canvas copies "
              f"{len(zoom_renders)} (longest on the interface thread {max(zoom_renders, default=0.0):.1f} ms)")
        p.key("f", wait=0.3)
        again = p.still()
        check(f"{name}: fitted after zooming out and in, the window is the fitted picture of before",
              again == fitted)

    xdrive.drive(Program, name, [path], STRIP, body)


ADJUST_SHEET = 128.0  # the Adjust sheet's height


def patch_at(shot, x0, y0, w=640, h=320):
    return [window_rgb(shot, x0, x0 + w, y0 + j) for j in range(h)]


def adjust_preview(path):
    """Adjust's live preview at 100 % on a photo of more than 4 megapixels is what Apply makes."""
    name = os.path.basename(path)

    def body(p):
        cx, cy = int(p.w / 2), int(xdrive.TOP_BAR + (p.h - xdrive.TOP_BAR - ADJUST_SHEET) / 2)
        xdo("mousemove", "--window", p.wid, cx, cy)
        p.key("0", wait=0.3)
        before = p.still()
        # The Brightness slider: the sheet's first row, its knob at 0 in the middle of the track.
        width = min(p.w - 24.0, 720.0)
        left = p.w / 2 - width / 2
        y = round(p.h - ADJUST_SHEET + 10 + 17)
        track0, track1 = left + 86 + 9, left + width - 50 - 9
        knob = (track0 + track1) / 2
        seen = len(p.frames())
        p.drag_points((round(knob), y), (round(knob + (track1 - track0) * 0.15), y))
        pull_frames = p.frames()[seen:]
        preview = p.still()
        x0, y0 = cx - 320, cy - 160
        shown = patch_at(preview, x0, y0)
        check(f"{name}: the slider changed the preview at 100 %", shown != patch_at(before, x0, y0))
        p.key("Return", wait=0.5)
        applied = p.still(timeout=60.0)
        # The sheet gives way to the strip: the view's centre moves down by half the difference.
        found = None
        for dy in range(-40, 41):
            for dx in (-1, 0, 1):
                if window_rgb(applied, x0 + dx, x0 + dx + 640, y0 + dy) == shown[0] and \
                        patch_at(applied, x0 + dx, y0 + dy) == shown:
                    found = (dx, dy)
                    break
            if found:
                break
        check(f"{name}: the live preview at 100 % is the applied picture byte for byte (640 x 320 patch)",
              found is not None, "no place of the applied window matches the preview's patch")
        print(f"     {name}: longest interface frame while pulling Adjust's slider at 100 %: "
              f"{max(pull_frames, default=0.0):.1f} ms over {len(pull_frames)} frames")

    xdrive.drive(Program, f"{name} in Adjust", [path, "--tool", "adjust"], ADJUST_SHEET, body)


for photo_path in PHOTOS:
    if os.path.exists(photo_path):
        run(photo_path)
    else:
        check(f"{photo_path} is installed", False)
for photo_path in dict.fromkeys([PHOTOS[0], PHOTOS[-1]]):
    if os.path.exists(photo_path):
        adjust_preview(photo_path)
print("uptime:", subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
xdrive.finish("viewport")
