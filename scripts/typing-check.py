#!/usr/bin/env python3
"""Types characters past U+FFFF (emoji) into the Text tool of the real program with xdotool,
applies, saves the project with Ctrl+S and reads it back; then opens that project again, types
one more character after the text in the reopened layer's field and saves once more: the
emoji must be whole in the layer's text and name both times. Needs a display
(screenshot-check.sh runs it under xvfb-run)."""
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


xdrive.drive(Program, "typing", [PHOTO, "--tool", "text"], 196, typed)
if os.path.exists(REOPENED):
    xdrive.drive(Program, "typing reopened", [REOPENED, "--tool", "text"], 196, reopened)
xdrive.finish("typing")
