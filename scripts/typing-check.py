#!/usr/bin/env python3
"""Types characters past U+FFFF (emoji) into the Text tool of the real program with xdotool,
applies, saves the project with Ctrl+S and reads it back; then opens that project again, types
one more character after the text in the reopened layer's field and saves once more: the
emoji must be whole in the layer's text and name both times. Then, in Markup on a small photo
and on a 20-megapixel one, "One" typed into a first text and "Two" into a second one added with
a tap must be the two texts saved, and Ctrl+Z in the second text must undo only its own typing.
Needs a display (screenshot-check.sh runs it under xvfb-run)."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import WORK, check  # noqa: E402

PHOTO = os.path.abspath("assets/samples/city.jpg")
REOPENED = os.path.join(WORK, "typed.vnp")
# A grinning face (DejaVu Sans draws it) and a party popper (no interface font has one).
EMOJI = "\U0001F600\U0001F389"


class Program(xdrive.Program):
    def __init__(self, *args, sheet=196.0):
        super().__init__(*args, sheet=sheet, canvas=(800, 1200))

    def apply(self):
        """Enter, once the field has let the focus go (in the field, Enter starts a new line):
        a tap on the Curve tab, which changes nothing of the text."""
        self.click(243, self.top + 26)
        self.key("Return")

    def text_layers(self):
        m = self.saved()
        return [l for l in (m or {}).get("layers", []) if l.get("text")]


def shown(layers):
    return [(l.get("name"), (l.get("text") or {}).get("text")) for l in layers]


def typed(p):
    p.click(400, p.top + 86)  # the Edit tab's field takes the focus
    p.key("ctrl+a", wait=0.2)
    p.type_slowly("Hi " + EMOJI)
    p.apply()
    t = p.text_layers()
    check("emoji typed into the Text tool are saved",
          len(t) == 1 and t[0]["text"]["text"] == "Hi " + EMOJI and t[0]["name"] == "Text: Hi " + EMOJI, shown(t))
    shutil.copyfile(p.out, REOPENED)


def reopened(p):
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


xdrive.drive(Program, "typing", [PHOTO, "--tool", "text"], 196, typed)
if os.path.exists(REOPENED):
    xdrive.drive(Program, "typing reopened", [REOPENED, "--tool", "text"], 196, reopened)
markup_drives("small photo", PHOTO, (1200, 800))
if os.path.exists(BIG_PHOTO):
    markup_drives("20 MP photo", BIG_PHOTO, (6028, 3391))
else:
    check("the 20-megapixel photo is installed", False, BIG_PHOTO)
xdrive.finish("typing")
