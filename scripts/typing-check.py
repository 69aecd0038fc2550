#!/usr/bin/env python3
"""Types characters past U+FFFF (emoji) into the Text tool of the real program with xdotool,
applies, saves the project with Ctrl+S and reads it back; then opens that project again, types
one more character after the text in the reopened layer's field and saves once more: the
emoji must be whole in the layer's text and name both times. Then, on a small photo and on a
camera-sized one, types emoji and Devanagari, Thai and Tamil words into the field and reads the
window: the emoji must be drawn in colour and each script's word as glyphs, not as the boxes a
character without a glyph gets (a script the interface has no font for shows how boxes look).
Then, in Markup on a small photo and on a 20-megapixel one, "One" typed into a first text and
"Two" into a second one added with a tap must be the two texts saved, and Ctrl+Z in the second
text must undo only its own typing.
Needs a display (screenshot-check.sh runs it under xvfb-run)."""
import glob
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check  # noqa: E402

PHOTO = os.path.abspath("assets/samples/city.jpg")
REOPENED = os.path.join(WORK, "typed.vnp")
# A grinning face and a party popper.
EMOJI = "\U0001F600\U0001F389"
# The emoji of the report, and a word of each script the canvas draws that the fields once boxed.
COLOUR_EMOJI = "\U0001F600\U0001F389\U0001F44D\U0001F3FD\U0001F680"
WORDS = {"Devanagari": "\u0928\u092E\u0938\u094D\u0924\u0947", "Thai": "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
         "Tamil": "\u0BB5\u0BA3\u0B95\u0BCD\u0B95\u0BAE\u0BCD"}
# Kannada: no interface font has it, so it shows as boxes.
BOXES = "\u0C95\u0CA8\u0CCD\u0CA8\u0CA1"


class Program(xdrive.Program):
    def __init__(self, *args, sheet=196.0):
        super().__init__(*args, sheet=sheet, canvas=(800, 1200))

    def apply(self):
        """Enter, once the field has let the focus go (in the field, Enter starts a new line):
        a tap on the Curve tab, which changes nothing of the text."""
        self.click(243, self.top + 26)
        self.key("Return")

    def field(self):
        """The Edit tab's field band of the window: (width, height, rows of (r, g, b) pixels)."""
        xwd = subprocess.run(["xwd", "-id", self.wid, "-silent"], capture_output=True, check=True).stdout
        head = struct.unpack(">25I", xwd[:100])
        start, line, width = head[0] + head[19] * 12, head[12], head[4]
        y0, y1 = int(self.top + 60), int(self.top + 110)
        rows = []
        for y in range(y0, y1):
            row = xwd[start + y * line: start + y * line + 4 * width]
            rows.append([(row[4 * x + 2], row[4 * x + 1], row[4 * x]) for x in range(width)])
        return width, y1 - y0, rows

    def text_layers(self):
        m = self.saved()
        return [l for l in (m or {}).get("layers", []) if l.get("text")]


def shown(layers):
    return [(l.get("name"), (l.get("text") or {}).get("text")) for l in layers]


def typed_into(project, label):
    def typed(p):
        p.click(400, p.top + 86)  # the Edit tab's field takes the focus
        p.key("ctrl+a", wait=0.2)
        p.type_slowly("Hi " + EMOJI)
        p.apply()
        t = p.text_layers()
        check(f"emoji typed into the Text tool are saved ({label})",
              len(t) == 1 and t[0]["text"]["text"] == "Hi " + EMOJI and t[0]["name"] == "Text: Hi " + EMOJI, shown(t))
        shutil.copyfile(p.out, project)
    return typed


def shown_in_colour(label):
    def reopened_shown(p):
        # Nothing typed yet: the field shows the layer's text as the project holds it. The window
        # stands still while the colour emoji are baked, which a loaded machine takes seconds
        # for, so its stillness does not yet mean they are in.
        runs, end = 0, time.time() + 20.0
        while runs < 2 and time.time() < end:
            w, _, rows = p.field()
            runs = coloured_runs(rows, w)
            time.sleep(0.2)
        check(f"the reopened project's emoji are drawn in colour before anything is typed ({label})", runs >= 2, runs)
    return reopened_shown


def reopened(p):
    shown_in_colour("small photo")(p)
    p.click(400, p.top + 86)
    p.key("ctrl+End", wait=0.2)
    p.type_slowly("!")
    p.apply()
    t = p.text_layers()
    check("emoji kept by the reopened project's text layer",
          len(t) == 1 and t[0]["text"]["text"] == "Hi " + EMOJI + "!" and t[0]["name"] == "Text: Hi " + EMOJI + "!",
          shown(t))


# ---- Markup: each text types into a field of its own. The Text tab's tap adds a first text
# whose field takes the focus; a tap on the photo away from it adds a second, whose field takes
# the focus in turn.
BIG_PHOTO = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg"  # 6028 x 3391, 20 MP


class MarkupProgram(Program):
    def __init__(self, *args, sheet=178.0, canvas=(1200, 800)):
        xdrive.Program.__init__(self, *args, sheet=sheet, canvas=canvas)

    def two_texts(self):
        self.click(278, self.top + 38, wait=0.8)  # the Text tab
        self.set_sheet(214)
        self.type_slowly("One")
        self.click(*self.screen(0.25, 0.3), wait=0.8)  # on the photo, away from the centred first text
        self.type_slowly("Two")


def markup_texts(label):
    def typed_twice(p):
        p.two_texts()
        t = sorted(l["text"]["text"] for l in p.text_layers())
        check(f"two Markup texts keep what was typed into each ({label})", t == ["One", "Two"], t)

    def undone_in_the_second(p):
        p.two_texts()
        for _ in range(6):  # more than the second text's own typing
            p.key("ctrl+z", wait=0.3)
        t = [l["text"]["text"] for l in p.text_layers()]
        check(f"Ctrl+Z in the second Markup text leaves the first alone ({label})", t == ["One", "Type here"], t)
    return typed_twice, undone_in_the_second


def markup_drives(label, photo, canvas):
    program = lambda *a, sheet: MarkupProgram(*a, sheet=sheet, canvas=canvas)  # noqa: E731
    typed_twice, undone = markup_texts(label)
    xdrive.drive(program, f"markup texts ({label})", [photo, "--tool", "markup"], 178, typed_twice)
    xdrive.drive(program, f"markup text undo ({label})", [photo, "--tool", "markup"], 178, undone)


def coloured_runs(rows, width):
    """Runs of columns holding plainly coloured pixels (the field's own text is grey)."""
    runs, inside = 0, False
    for x in range(width):
        hit = any(max(r[x]) - min(r[x]) >= 80 and max(r[x]) >= 120 for r in rows)
        runs += hit and not inside
        inside = hit
    return runs


def column_shapes(rows, width):
    """The distinct shapes of the inked columns (which rows hold light pixels): a row of boxes
    has few (its sides and its top and bottom), a word of real glyphs many."""
    shapes = set()
    for x in range(width):
        shape = tuple(i for i, r in enumerate(rows) if sum(r[x]) > 300)
        if shape:
            shapes.add(shape)
    return len(shapes)


def type_into_field(p, text):
    p.click(400, p.top + 86)
    p.key("ctrl+a", wait=0.2)
    p.key("BackSpace", wait=0.2)
    p.type_slowly(text)
    p.settle(5.0)
    return p.field()


def scripts_drawn(p):
    w, _, rows = type_into_field(p, COLOUR_EMOJI)
    runs = coloured_runs(rows, w)
    # The first colour emoji a field shows are baked in the background; until they are in, the
    # window keeps the frame from before they were typed, and stays still meanwhile.
    end = time.time() + 90.0
    while runs < 4 and time.time() < end:
        time.sleep(0.5)
        w, _, rows = p.field()
        runs = coloured_runs(rows, w)
    check("emoji typed into a field are drawn in colour", runs >= 4, runs)
    w, _, rows = type_into_field(p, BOXES)
    boxes = column_shapes(rows, w)
    for name, word in WORDS.items():
        # Twice: xdotool now and then drops a character it had to map to a spare key.
        w, _, rows = type_into_field(p, word + " " + word)
        shapes = column_shapes(rows, w)
        check(f"{name} typed into a field is drawn as glyphs, not boxes", shapes >= 2 * boxes and shapes >= 8,
              f"{shapes} column shapes, boxes {boxes}")


def jpeg_pixels(path):
    """Width x height from a JPEG's frame header (0 when there is none)."""
    d = open(path, "rb").read()
    i = 2
    while i + 9 < len(d):
        if d[i] != 0xFF:
            i += 1
            continue
        if d[i + 1] in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", d[i + 5:i + 9])
            return w * h
        i += 2 + struct.unpack(">H", d[i + 2:i + 4])[0]
    return 0


# The largest photo of the Debian wallpapers (Kleiber, 20 megapixels), when one is installed.
LARGE = sorted(glob.glob("/usr/share/backgrounds/**/*.jpg", recursive=True) +
               glob.glob("/usr/share/wallpapers/**/*.jpg", recursive=True), key=jpeg_pixels)[-1:]

xdrive.drive(Program, "typing", [PHOTO, "--tool", "text"], 196, typed_into(REOPENED, "small photo"))
xdrive.drive(Program, "scripts", [PHOTO, "--tool", "text"], 196, scripts_drawn)
for large in LARGE:
    xdrive.drive(Program, "scripts on a large photo", [large, "--tool", "text"], 196, scripts_drawn)
if os.path.exists(REOPENED):
    xdrive.drive(Program, "typing reopened", [REOPENED, "--tool", "text"], 196, reopened)
# The same text on the large photo, saved and opened again with Text.
REOPENED_LARGE = os.path.join(WORK, "typed-large.vnp")
for large in LARGE:
    xdrive.drive(Program, "typing on a large photo", [large, "--tool", "text"], 196,
                 typed_into(REOPENED_LARGE, "large photo"))
    if os.path.exists(REOPENED_LARGE):
        xdrive.drive(Program, "reopened on a large photo", [REOPENED_LARGE, "--tool", "text"], 196,
                     shown_in_colour("large photo"))
markup_drives("small photo", PHOTO, (1200, 800))
if os.path.exists(BIG_PHOTO):
    markup_drives("20 MP photo", BIG_PHOTO, (6028, 3391))
else:
    check("the 20-megapixel photo is installed", False, BIG_PHOTO)
xdrive.finish("typing")
