#!/usr/bin/env python3
"""Drives Draw, Eraser, Markup, Text and Sticker in the real program with xdotool (real press,
move and release on the canvas, taps on their sheets, typed text), applies with Enter, saves the
project with Ctrl+S into a known path and reads it back: each drive must end in the layers it
describes, with the pixels painted where it painted. Needs a display (screenshot-check.sh runs
it under xvfb-run)."""
import json
import os
import struct
import sys
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import TOP_BAR, WORK, check, xdo  # noqa: E402


def png_rows(png):
    """The rows of an 8-bit RGBA PNG, top first, each unfiltered into a bytearray. A blank row
    under a blank row is blank whatever its filter, which keeps big transparent layers quick."""
    pos, idat = 8, b""
    while pos < len(png):
        n, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, bpp = zlib.decompress(idat), w * 4, 4
    blank = bytes(stride)
    prev, i = bytearray(stride), 0
    for _ in range(h):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        if prev == blank and line == blank:
            yield line
            continue
        if f == 1:
            for x in range(bpp, stride): line[x] = (line[x] + line[x - bpp]) & 255
        elif f == 2:
            for x in range(stride): line[x] = (line[x] + prev[x]) & 255
        elif f == 3:
            for x in range(stride): line[x] = (line[x] + ((line[x - bpp] if x >= bpp else 0) + prev[x]) // 2) & 255
        elif f == 4:
            for x in range(stride):
                a = line[x - bpp] if x >= bpp else 0
                b = prev[x]
                c = prev[x - bpp] if x >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        yield line
        prev = line


def alpha_counts(png):
    """(pixels with alpha 0, pixels with alpha above 0) of an 8-bit RGBA PNG."""
    clear = total = 0
    for line in png_rows(png):
        clear += line[3::4].count(0)
        total += len(line) // 4
    return clear, total - clear


def alpha_at(png, points):
    """The alpha of an 8-bit RGBA PNG at each (x, y) pixel."""
    want = {}
    for x, y in points:
        want.setdefault(y, []).append(x)
    found = {}
    for y, line in enumerate(png_rows(png)):
        for x in want.get(y, []):
            found[(x, y)] = line[x * 4 + 3]
        if y >= max(want):
            break
    return [found.get(pt) for pt in points]


def write_photo(path, w=400, h=300):
    """An opaque test photo: colour gradients with a dark lower half."""
    rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 255 // w, y * 255 // h, 90 if y < h // 2 else 20))
                    for y in range(h))
    def chunk(t, b): return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PHOTO = os.path.join(WORK, "photo.png")
write_photo(PHOTO)


class Program(xdrive.Program):
    def __init__(self, *args, sheet=196.0, canvas=(400, 300)):
        super().__init__(*args, sheet=sheet, canvas=canvas)

    def sheet_click(self, x, dy, wait=0.35):
        """A tap on the sheet, dy points below its top."""
        self.click(x, self.top + dy, wait)

    def type(self, text):
        xdo("type", "--delay", 40, text)
        time.sleep(0.4)

    def saved(self, timeout=20.0):
        """Ctrl+S, then the manifest of the written project with the alpha counts of its painted
        layers' pictures."""
        def read(z):
            m = json.loads(z.read("manifest.json"))
            for l in m.get("layers", []):
                if l.get("kind") in ("Drawing", "Photo"):  # the painted ones
                    l["alpha"] = alpha_counts(z.read(l["file"]))
            return m
        return super().saved(timeout, read=read)


def layers(m):
    return m.get("layers", []) if m else []


def named(m, name):
    return [l for l in layers(m) if l.get("name") == name]


def drive(name, args, sheet, body):
    xdrive.drive(Program, name, args, sheet, body)


# ---- Draw: a brush stroke, then a star dragged out (Shapes), then an eraser stroke through both.
def draw(p):
    p.drag((0.1, 0.3), (0.9, 0.3))
    p.sheet_click(205, 38)  # Shapes: the sheet grows by the shape row
    p.set_sheet(236)
    p.drag((0.2, 0.5), (0.45, 0.9))
    p.sheet_click(277, 38)  # Eraser
    p.set_sheet(196)
    p.drag((0.5, 0.1), (0.5, 0.95))
    p.key("Return")
    d = named(p.saved(), "Drawing")
    painted = d[0]["alpha"][1] if d else 0
    check("draw brush, star and eraser", d and 1_000 < painted < 40_000, d and d[0]["alpha"])


drive("draw", [PHOTO, "--tool", "draw"], 196, draw)


# ---- Eraser on the photo: the stroke leaves transparent pixels.
def eraser(p):
    p.drag((0.1, 0.5), (0.9, 0.5))
    p.key("Return")
    m = p.saved()
    cleared = layers(m)[0]["alpha"][0] if layers(m) else 0
    check("eraser on the photo", cleared > 1_000, layers(m) and layers(m)[0]["alpha"])


drive("eraser", [PHOTO, "--tool", "eraser"], 196, eraser)


# ---- Markup: a pen stroke, a colour picked on the strip, the Blur pen, a circle, typed text and
# an emoji, each its own layer or on the Markup layer.
def markup(p):
    p.drag((0.1, 0.2), (0.6, 0.2))
    strip_x = p.w - 23
    p.drag_points((strip_x, TOP_BAR + 40), (strip_x, TOP_BAR + 110))  # a cyan-ish pick
    p.sheet_click(350, 102)  # the Blur pen
    p.drag((0.1, 0.7), (0.9, 0.7))
    p.sheet_click(205, 38)  # Shapes
    p.drag((0.3, 0.3), (0.6, 0.6))
    p.sheet_click(278, 38, wait=0.6)  # Text: adds a text layer, the field takes the focus
    p.set_sheet(214)
    p.key("ctrl+a", wait=0.2)
    p.type("Look here")
    p.sheet_click(349, 38, wait=0.8)  # Stickers
    p.set_sheet(236)
    p.sheet_click(133, 110)  # the first emoji
    p.key("Return")
    m = p.saved()
    mk, circle = named(m, "Markup"), named(m, "Circle")
    texts = [l for l in layers(m) if (l.get("text") or {}).get("text") == "Look here"]
    stickers = [l for l in layers(m) if l.get("kind") == "Sticker"]
    check("markup pens on their layer", mk and mk[0]["alpha"][1] > 1_000, mk and mk[0]["alpha"])
    colour = circle and (circle[0].get("shape") or {}).get("color")
    check("markup circle in the strip's colour", circle and colour and list(colour) != [229, 58, 53, 255], colour)
    check("markup text typed", len(texts) == 1, [l.get("name") for l in layers(m)])
    check("markup emoji", len(stickers) == 1, [l.get("name") for l in layers(m)])


drive("markup", [PHOTO, "--tool", "markup"], 178, markup)


# ---- Text: Latin, Bengali and Arabic typed into the Edit tab, then the Curve tab's "Arch".
def text(p):
    p.sheet_click(400, 86)
    p.key("ctrl+a", wait=0.2)
    p.type("Hi ")
    p.type_slowly("\u09ac\u09be\u0982\u09b2\u09be \u0645\u0631\u062d\u0628\u0627")
    p.sheet_click(243, 26)  # Curve
    p.sheet_click(202, 116)  # Arch
    p.key("Return")
    t = [l for l in layers(p.saved()) if l.get("text")]
    spec = t[0]["text"] if t else {}
    typed = spec.get("text") or ""
    # xdotool now and then drops a repeated Bengali vowel sign on its way in: the scripts are
    # checked, not every mark.
    bengali = sum(1 for c in typed if "\u0980" <= c <= "\u09ff")
    check("text typed in three scripts", typed.startswith("Hi ") and bengali >= 3 and typed.endswith("\u0645\u0631\u062d\u0628\u0627"), typed)
    check("text curved", abs(spec.get("curve", 0) - 0.35) < 1e-3, spec.get("curve"))


drive("text", [PHOTO, "--tool", "text"], 196, text)


# ---- Sticker: a catalogue sticker, then a picture chosen in the file chooser.
def sticker(p):
    p.sheet_click(225, 96)
    p.sheet_click(155, 169, wait=2.5)
    chooser = xdo("search", "--sync", "--name", "Add a sticker").split()[0]
    xdo("windowfocus", chooser)
    time.sleep(0.3)
    xdo("key", "--window", chooser, "ctrl+l")
    time.sleep(0.3)
    xdo("type", "--window", chooser, "--delay", 10, os.path.abspath("assets/brand/brand-icon-navy.png"))
    time.sleep(0.3)
    xdo("key", "--window", chooser, "Return")
    time.sleep(1.5)
    p.key("Return")
    s = [l.get("name") for l in layers(p.saved()) if l.get("kind") == "Sticker"]
    check("sticker from the catalogue and from a file", len(s) == 2 and "brand-icon-navy" in s, s)


drive("sticker", [PHOTO, "--tool", "sticker"], 206, sticker)

# ---- On a 20 MP camera photo, pulled quickly (a few jumps of the pointer and an at once
# release, so the interface's slow frames see the drag start far past the press and the release
# come with the last moves): a Draw stroke paints from the press to the release, and the Text
# tool's layer, dragged by its body, lands where it was let go (to 2 window points).
BIG_PHOTO = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg"
BIG_CANVAS = (6028, 3391)


def big_drive(name, tool, body):
    xdrive.drive(lambda *a, sheet: xdrive.Program(*a, sheet=sheet, canvas=BIG_CANVAS), name,
                 [BIG_PHOTO, "--tool", tool], 196, body)


def manifest_only(p):
    return xdrive.Program.saved(p, timeout=60.0)


def draw_big(p):
    press, release = p.screen(0.2, 0.4), p.screen(0.8, 0.4)
    p.quick_drag_points(press, p.screen(0.4, 0.4), p.screen(0.6, 0.4), release)
    p.key("Return")
    m = manifest_only(p)
    d = named(m, "Drawing")
    ends = [tuple(round(v) for v in p.image_point(*q)) for q in (press, release)]
    alpha = None
    if d:
        with zipfile.ZipFile(p.out) as z:
            alpha = alpha_at(z.read(d[0]["file"]), ends)
    check("draw stroke on 20 MP from the press to the release", alpha and all(a and a > 0 for a in alpha),
          (ends, alpha))


big_drive("draw on 20 MP", "draw", draw_big)


def png_size(png):
    return struct.unpack(">II", png[16:24])


def text_move_big(p):
    # The text layer starts centred on the canvas (Ctrl+S would apply the tool, so it is read
    # once, afterwards).
    press, release = p.screen(0.5, 0.5), p.screen(0.3, 0.7)
    p.quick_drag_points(press, p.screen(0.45, 0.55), p.screen(0.35, 0.65), release)
    p.key("Return")
    m = manifest_only(p)
    t = [l for l in layers(m) if l.get("text")]
    moved = None
    if t:
        with zipfile.ZipFile(p.out) as z:
            w, h = png_size(z.read(t[0]["file"]))
        moved = (t[0]["x"] - (BIG_CANVAS[0] - w) // 2, t[0]["y"] - (BIG_CANVAS[1] - h) // 2)
    want = ((release[0] - press[0]) / p.zoom, (release[1] - press[1]) / p.zoom)
    slack = 2 / p.zoom
    check("layer drag on 20 MP lands at the release",
          moved is not None and abs(moved[0] - want[0]) <= slack and abs(moved[1] - want[1]) <= slack,
          (moved, [round(v) for v in want], round(slack, 1)))


big_drive("layer drag on 20 MP", "text", text_move_big)

# ---- Undo and redo of an Eraser stroke on the photo (the History keeps the tiles it changed):
# Ctrl+Z gives back the photo as it was, Ctrl+Y the erased one, byte for byte in the project.
def eraser_undo_redo(p):
    p.drag((0.1, 0.5), (0.9, 0.5))
    p.key("Return")
    erased = layers(p.saved())
    p.key("ctrl+z")
    undone = layers(p.saved())
    p.key("ctrl+y")
    redone = layers(p.saved())
    cleared = [m[0]["alpha"][0] if m else None for m in (erased, undone, redone)]
    check("eraser stroke undone and redone", cleared[0] and cleared[0] > 1_000 and cleared[1] == 0
          and cleared[2] == cleared[0] and erased[0]["alpha"] == redone[0]["alpha"], cleared)


drive("eraser undo and redo", [PHOTO, "--tool", "eraser"], 196, eraser_undo_redo)


def photo_png(p):
    """Ctrl+S, then the bytes of the bottom layer's picture in the written project."""
    def read(z):
        m = json.loads(z.read("manifest.json"))
        return z.read(m["layers"][0]["file"]) if m.get("layers") else None
    return xdrive.Program.saved(p, timeout=90.0, read=read)


OPENED_BIG = {}


def opened_big(p):
    OPENED_BIG["png"] = photo_png(p)  # the photo as it opens, to compare the undone one with


def eraser_undo_redo_big(p):
    p.drag((0.2, 0.4), (0.8, 0.45))
    p.key("Return")
    erased = photo_png(p)
    p.key("ctrl+z")
    undone = photo_png(p)
    p.key("ctrl+y")
    redone = photo_png(p)
    opened = OPENED_BIG.get("png")
    check("eraser stroke on 20 MP undone and redone byte for byte",
          opened and erased and erased != opened and undone == opened and redone == erased,
          [len(x) if x else None for x in (opened, erased, undone, redone)])


xdrive.drive(lambda *a, sheet: xdrive.Program(*a, sheet=sheet, canvas=BIG_CANVAS), "20 MP photo as opened",
             [BIG_PHOTO], 0, opened_big)
big_drive("eraser undo and redo on 20 MP", "eraser", eraser_undo_redo_big)

xdrive.finish("drawing")
