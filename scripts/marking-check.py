#!/usr/bin/env python3
"""Drives the marking tools of the real program with xdotool (real press, move and release on
the canvas, Enter to apply, Escape to cancel), saves the project with Ctrl+S into a known path
and reads its manifest: each drive must end in the document it describes, and one Ctrl+Z after
an applied tool must give back the photo as it was. Needs a display
(screenshot-check.sh runs it under xvfb-run)."""
import os
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check, xdo  # noqa: E402


class Program(xdrive.Program):
    def __init__(self, *args, sheet=116.0, canvas=(1600, 1067)):
        super().__init__(*args, sheet=sheet, canvas=canvas)


# A 20 MP camera photo: the interface's frames are slow on it.
BIG_PHOTO = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg"
BIG_CANVAS = (6028, 3391)


def drive(name, args, sheet, body, canvas=(1600, 1067)):
    xdrive.drive(lambda *a, sheet: Program(*a, sheet=sheet, canvas=canvas), name, args, sheet, body)


def canvas_of(m):
    return (m["canvas"]["width"], m["canvas"]["height"]) if m else None


def layer_names(m):
    return [l.get("name") for l in m.get("layers", [])] if m else None




BASELINE = {}


def baseline(p):
    BASELINE["photo"] = p.saved(member="layers/0001.png")


drive("baseline", ["--demo"], 84, baseline)


def one_undo_step(p, name):
    """Ctrl+Z once after the tool was applied gives back the photo as the drive found it."""
    p.key("ctrl+z")
    m = p.saved()
    photo = None
    if m:
        with zipfile.ZipFile(p.out) as z:
            photo = z.read("layers/0001.png")
    check(name + " is one undo step", canvas_of(m) == (1600, 1067) and layer_names(m) == ["Photo"] and
          photo is not None and photo == BASELINE.get("photo"), (canvas_of(m), layer_names(m)))



# ---- Crop: the bottom-right corner dragged to the middle, applied with Enter. The box ends
# where the pointer was let go, to 2 window points.
def crop_box_at_release(p, name, drag):
    corner, release = p.screen(1.0, 1.0), p.screen(0.5, 0.5)
    drag(corner, release)
    p.key("Return")
    c = canvas_of(p.saved(timeout=60.0))
    want = p.image_point(*release)
    slack = 2 / p.zoom
    check(name, c is not None and abs(c[0] - want[0]) <= slack and abs(c[1] - want[1]) <= slack,
          (c, [round(v) for v in want], round(slack, 1)))


def crop(p):
    crop_box_at_release(p, "crop box", p.drag_points)
    one_undo_step(p, "crop box")


drive("crop box", ["--demo", "--tool", "crop"], 116, crop)


# ---- The same pulled quickly on the 20 MP photo: a few jumps of the pointer and an at once
# release, so the first frame of the drag lies far past the corner.
def crop_big(p):
    crop_box_at_release(p, "crop box on 20 MP, pulled quickly",
                        lambda a, b: p.quick_drag_points(a, ((a[0] * 2 + b[0]) // 3, (a[1] * 2 + b[1]) // 3), b))


drive("crop box on 20 MP", [BIG_PHOTO, "--tool", "crop"], 116, crop_big, canvas=BIG_CANVAS)

# ---- Crop cancelled: a drag, then Escape, leaves the canvas as it was.
def crop_cancel(p):
    p.drag((1.0, 1.0), (0.5, 0.5))
    p.key("Escape")
    c = canvas_of(p.saved())
    check("crop cancelled", c == (1600, 1067), c)


drive("crop cancelled", ["--demo", "--tool", "crop"], 116, crop_cancel)


def sheet_point(p, dx, dy):
    """A point of the option sheet: dx from its content's left edge, dy below its top."""
    width = min(p.w - 24, 720.0)
    return ((p.w - width) / 2 + dx, p.h - p.sheet + 10 + dy)


# ---- Crop with a preset: the "1:1" chip, applied.
def crop_preset(p):
    p.click(*sheet_point(p, 79, 26))
    p.key("Return")
    c = canvas_of(p.saved())
    check("crop preset 1:1", c == (1067, 1067), c)
    one_undo_step(p, "crop preset")


drive("crop preset 1:1", ["--demo", "--tool", "crop"], 116, crop_preset)


# ---- Resize: the "50%" preset, applied.
def resize(p):
    p.click(*sheet_point(p, 85, 72))
    p.key("Return")
    c = canvas_of(p.saved())
    check("resize 50%", c == (800, 534), c)
    one_undo_step(p, "resize")


drive("resize 50%", ["--demo", "--tool", "resize"], 150, resize)


# ---- Fit on a colour: "16:9", then the black swatch.
def fit_colour(p):
    p.click(*sheet_point(p, 181, 16))
    p.click(*sheet_point(p, 102, 64))
    p.key("Return")
    m = p.saved()
    check("fit 16:9 on colour", canvas_of(m) is not None and canvas_of(m)[1] == 1067 and abs(canvas_of(m)[0] - 1897) <= 1 and "Fit background" in layer_names(m), canvas_of(m))
    one_undo_step(p, "fit on colour")


drive("fit 16:9 on colour", ["--demo", "--tool", "fit"], 130, fit_colour)


# ---- Frame: the Polaroid band as it opens, kept.
def frame(p):
    p.key("Return")
    m = p.saved()
    c = canvas_of(m)
    check("frame", c is not None and c[1] > 1067 and len(layer_names(m)) == 2, c)
    one_undo_step(p, "frame")


drive("frame", ["--demo", "--tool", "frame"], 160, frame)

# ---- Flip/Rotate: the "Right" tile turns the document; its step and the tool's are two steps.
def rotate(p):
    p.click(*sheet_point(p, 72 + 34, 28))
    p.key("Return")
    c = canvas_of(p.saved())
    check("flip/rotate right", c == (1067, 1600), c)


drive("flip/rotate right", ["--demo", "--tool", "fliprotate"], 150, rotate)


# ---- Fit: the "1:1" chip, applied: a square canvas over a blurred background layer.
def fit(p):
    p.click(*sheet_point(p, 18, 16))
    p.key("Return")
    m = p.saved()
    check("fit 1:1 on blur", canvas_of(m) == (1600, 1600) and "Fit background" in layer_names(m), canvas_of(m))
    one_undo_step(p, "fit on blur")


drive("fit 1:1 on blur", ["--demo", "--tool", "fit"], 130, fit)


# ---- Border: opening shows the band; Enter keeps it.
def border(p):
    p.key("Return")
    m = p.saved()
    c = canvas_of(m)
    check("border", c is not None and c[0] > 1600 and "Border" in layer_names(m), c)
    one_undo_step(p, "border")


drive("border", ["--demo", "--tool", "border"], 160, border)


# ---- Grid: three photos chosen in the GTK file chooser (its location bar, then every file of
# the folder), the 2 x 2 layout, applied; the four cells hold four different pictures, and one
# Ctrl+Z gives the photo back.
def wait_for_window(name, timeout):
    """The id of the visible window of that name, once it shows (None after the timeout)."""
    try:
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name],
                             capture_output=True, text=True, timeout=timeout).stdout.split()
        return out[0] if out else None
    except subprocess.TimeoutExpired:
        return None


def window_gone(wid, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if wid not in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Choose photos"],
                                     capture_output=True, text=True).stdout.split():
            return True
        time.sleep(0.2)
    return False


def grid_photos():
    folder = os.path.join(WORK, "grid-photos")
    os.makedirs(folder, exist_ok=True)
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "samples")
    for name in ("beach.jpg", "city.jpg", "desert.jpg"):
        with open(os.path.join(samples, name), "rb") as src, open(os.path.join(folder, name), "wb") as dst:
            dst.write(src.read())
    return folder


def grid(p):
    folder = grid_photos()
    dialog = None
    for _ in range(3):  # a click a busy program missed is made again
        p.click(*sheet_point(p, 250, 86))  # "+ Photos"
        dialog = wait_for_window("Choose photos", 20)
        if dialog:
            break
    if not dialog:
        check("grid of chosen photos", False, "no file chooser")
        return
    chosen = False
    for _ in range(4):
        xdo("windowfocus", "--sync", dialog)
        xdo("key", "ctrl+l")
        time.sleep(0.5)
        xdo("type", "--delay", 30, folder)
        time.sleep(0.5)
        # The entry may complete the name on its own (selected after the cursor): Delete drops
        # that, so Enter opens the folder rather than a file the completion picked.
        xdo("key", "Delete")
        xdo("key", "Return")
        time.sleep(2.0)  # the folder is read
        # The first file's row takes the focus, Ctrl+A takes every file, Enter opens them.
        geo = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", dialog).split())
        xdo("mousemove", "--window", dialog, min(300, int(geo["WIDTH"]) // 2), 84)
        xdo("click", 1)
        time.sleep(0.3)
        xdo("key", "ctrl+a")
        time.sleep(0.3)
        xdo("key", "Return")
        if window_gone(dialog, 10):
            chosen = True
            break
    if not chosen:
        check("grid of chosen photos", False, "the file chooser stayed open")
        return
    time.sleep(3)  # the photos are read and the grid drawn
    p.click(*sheet_point(p, 461, 27))  # the 2 x 2 layout
    time.sleep(1.5)
    p.key("Return")
    m = p.saved()
    names = layer_names(m)
    cells = []
    if names:
        with zipfile.ZipFile(p.out) as z:
            cells = [z.read(f"layers/{i:04d}.png") for i in range(2, 6)]
    check("grid of chosen photos", names == ["Background", "Cell 1", "Cell 2", "Cell 3", "Cell 4"] and
          None not in cells and len(set(cells)) == 4, names)
    one_undo_step(p, "grid")


drive("grid of chosen photos", ["--demo", "--tool", "grid"], 200, grid)


# The option sheet's items, measured from the sheets as drawn (offsets from the sheet's content).
CUT_TILE = {"outline": 33, "keep": 103, "remove": 173, "restore": 243, "erase": 313}
CUT_CHIP = {"auto": 26, "rerun": 90, "sticker": 347, "reset": 436}


def cut_chip(p, name, brush_shown):
    p.click(*sheet_point(p, CUT_CHIP[name], 126 + (34 if brush_shown else 0)))


# ---- Remove BG: the automatic run as the tool opens, kept as a sticker layer.
def removebg_auto(p):
    time.sleep(4)
    cut_chip(p, "sticker", False)
    p.key("Return")
    m = p.saved()
    check("remove bg automatic", layer_names(m)[-1:] == ["Cutout"], layer_names(m))
    one_undo_step(p, "remove bg")


drive("remove bg automatic", ["--demo", "--tool", "removebg"], 196, removebg_auto)


# ---- Remove BG with a drawn box: Reset, then the box, then the run it starts.
def removebg_box(p):
    time.sleep(4)
    cut_chip(p, "reset", False)
    p.drag((0.3, 0.25), (0.75, 0.9))
    time.sleep(4)
    cut_chip(p, "sticker", False)
    p.key("Return")
    check("remove bg drawn box", layer_names(p.saved())[-1:] == ["Cutout"], None)


drive("remove bg drawn box", ["--demo", "--tool", "removebg"], 196, removebg_box)


# ---- Cutout: a Keep stroke, a Remove stroke, then an Erase refinement stroke.
def cutout_marks(p):
    p.click(*sheet_point(p, CUT_TILE["keep"], 26))
    p.drag((0.2, 0.75), (0.6, 0.75))
    time.sleep(4)
    p.click(*sheet_point(p, CUT_TILE["remove"], 26))
    p.drag((0.1, 0.15), (0.9, 0.15))
    time.sleep(4)
    p.click(*sheet_point(p, CUT_TILE["erase"], 26))
    p.drag((0.25, 0.7), (0.35, 0.7))
    cut_chip(p, "sticker", True)
    p.key("Return")
    check("cutout keep, remove and erase", layer_names(p.saved())[-1:] == ["Cutout"], None)
    one_undo_step(p, "cutout")


drive("cutout keep, remove and erase", ["--demo", "--tool", "cutout"], 196, cutout_marks)


# ---- Remove: a brushed object filled by the fast removal; the layer's pixels change.
def remove_object(p):
    p.drag((0.40, 0.6), (0.55, 0.62))
    before = BASELINE.get("photo")
    p.click(*sheet_point(p, 120, 66))   # "Fast"
    p.click(*sheet_point(p, 667, 68))   # "Remove"
    time.sleep(5)
    p.key("Return")
    after = p.saved(member="layers/0001.png")
    check("remove by brushing", before is not None and after is not None and before != after,
          (before and len(before), after and len(after)))
    one_undo_step(p, "remove")


drive("remove by brushing", ["--demo", "--tool", "remove"], 150, remove_object)


# ---- Selection: each shape with one of the actions; the sheet's items as drawn.
SEL_TILE = {"rect": 33, "ellipse": 105, "lasso": 177, "brush": 249, "erase": 321}
SEL_ACTION = {"copy": 33, "cut": 105, "delete": 177, "fill": 249, "invert": 321, "clear": 393}


def selection(p):
    def mode(name):
        p.sheet = 230 if name in ("brush", "erase") else 194
        p.set_canvas(1600, 1067)
        p.click(*sheet_point(p, SEL_TILE[name], 27))

    def action(name):
        p.click(*sheet_point(p, SEL_ACTION[name], 90 + (36 if p.sheet == 230 else 0)))

    p.drag((0.2, 0.2), (0.45, 0.5))
    action("copy")
    mode("ellipse")
    p.drag((0.5, 0.3), (0.8, 0.7))
    action("cut")
    mode("lasso")
    p.drag((0.1, 0.6), (0.3, 0.65), (0.2, 0.9), (0.1, 0.6))
    action("delete")
    mode("brush")
    p.drag((0.6, 0.1), (0.9, 0.15))
    p.click(*sheet_point(p, 45, 174))  # the black swatch
    action("fill")
    action("invert")
    action("clear")
    p.key("Return")
    m = p.saved()
    names = layer_names(m)
    photo = p.saved(member="layers/0001.png")
    check("selection shapes and actions", names == ["Photo", "Cut selection", "Copied selection"] and
          photo is not None and photo != BASELINE.get("photo"), names)
    one_undo_step(p, "selection")


drive("selection shapes and actions", ["--demo", "--tool", "selection"], 194, selection)


# ---- Free Crop: a lasso kept as a sticker (As sticker starts on), then a brushed piece cut in
# place with As sticker turned off.
def free_crop(p):
    p.click(*sheet_point(p, 177, 27))   # Lasso
    p.drag((0.3, 0.3), (0.6, 0.3), (0.6, 0.7), (0.3, 0.7), (0.3, 0.3))
    p.key("Return")
    names = layer_names(p.saved())
    check("free crop lasso as sticker", names == ["Photo", "Free crop"], names)
    one_undo_step(p, "free crop lasso")


drive("free crop lasso as sticker", ["--demo", "--tool", "freecrop"], 150, free_crop)


def free_crop_brush(p):
    p.click(*sheet_point(p, 649, 16))   # As sticker, off
    p.drag((0.3, 0.5), (0.7, 0.5))
    p.key("Return")
    photo = p.saved(member="layers/0001.png")
    check("free crop brushed", photo is not None and photo != BASELINE.get("photo"), None)
    one_undo_step(p, "free crop brush")


drive("free crop brushed", ["--demo", "--tool", "freecrop"], 150, free_crop_brush)

xdrive.finish("marking")
