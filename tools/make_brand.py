#!/usr/bin/env python3
"""Draws the brand pictures of Velunatrix and renders them into assets/brand/.

The mark: a white V whose right arm stops short under a small moon, on a rounded tile. The
navy tile carries a warm moon, the orange tile a navy one. This script holds the drawings (as
SVG text) and renders them with rsvg-convert (Debian package librsvg2-bin); the wordmark's
lettering is set in Outfit SemiBold from assets/fonts/, found through a private fontconfig
file so the result does not depend on the fonts installed on the machine.

    window-icon-dark.png    256 x 256  the window icon on the dark theme (navy tile)
    window-icon-light.png   256 x 256  the window icon on the light theme (orange tile)
    brand-icon-navy.png     128 x 128  the brand icon, navy
    brand-icon-orange.png   128 x 128  the brand icon, orange
    wordmark-dark-ui.png    720 x 230  mark and name for the dark interface (light lettering)
    wordmark-light-ui.png   720 x 230  mark and name for the light interface (dark lettering)

The desktop's icon theme gets the navy mark as well (packaging/icons/, installed into hicolor
beside the two sizes above): velunatrix.svg and velunatrix-16.png to velunatrix-64.png.

Usage: tools/make_brand.py [--svg-only]   (run from anywhere; writes into the repository)
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
OUT = os.path.join(ROOT, "assets", "brand")
FONTS = os.path.join(ROOT, "assets", "fonts")
DESKTOP_ICONS = os.path.join(ROOT, "packaging", "icons")
DESKTOP_ICON_SIZES = (16, 24, 32, 48, 64)  # 128 and 256 are brand-icon-navy and window-icon-dark

NAVY = ("#2A4070", "#16223F")    # tile gradient, top to bottom
ORANGE = ("#FF9A4A", "#F06422")
WARM_MOON = "#FFB36B"
NAVY_MOON = "#1B2A4C"
LIGHT_TEXT = "#F4F2F5"           # text colour of the dark interface
DARK_TEXT = "#1E1622"            # text colour of the light interface


def crescent(cx, cy, r, bx, by, br):
    """The part of circle (cx, cy, r) outside circle (bx, by, br), as a path."""
    d = math.hypot(bx - cx, by - cy)
    a = (r * r - br * br + d * d) / (2 * d)
    h = math.sqrt(r * r - a * a)
    ux, uy = (bx - cx) / d, (by - cy) / d
    mx, my = cx + a * ux, cy + a * uy
    p1 = (mx - h * uy, my + h * ux)
    p2 = (mx + h * uy, my - h * ux)
    f = lambda v: f"{v:.2f}"
    return (f"M{f(p1[0])} {f(p1[1])} A{r} {r} 0 1 0 {f(p2[0])} {f(p2[1])} "
            f"A{br} {br} 0 0 1 {f(p1[0])} {f(p1[1])}Z")


def mark(tile, moon, uid):
    """The mark in a 256 x 256 box: the tile fills it with a small margin."""
    top, bottom = tile
    return f"""
  <defs>
    <linearGradient id="tile{uid}" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{top}"/>
      <stop offset="1" stop-color="{bottom}"/>
    </linearGradient>
    <linearGradient id="sheen{uid}" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.16"/>
      <stop offset="0.55" stop-color="#FFFFFF" stop-opacity="0"/>
    </linearGradient>
  </defs>
  <rect x="12" y="12" width="232" height="232" rx="58" fill="url(#tile{uid})"/>
  <rect x="12" y="12" width="232" height="232" rx="58" fill="url(#sheen{uid})"/>
  <path d="M70 86 L122 184 L166 104" fill="none" stroke="#FFFFFF" stroke-width="30"
        stroke-linecap="round" stroke-linejoin="round"/>
  <path d="{crescent(186, 76, 21, 175, 67, 16)}" fill="{moon}"/>
"""


def icon_svg(tile, moon, size):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 256 256">'
            + mark(tile, moon, "a") + "</svg>\n")


def wordmark_svg(tile, moon, text):
    # The mark at 170 px tall on the left, the name beside it on the same centre line.
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="720" height="230" viewBox="0 0 720 230">
  <g transform="translate(8 30) scale(0.664)">{mark(tile, moon, "w")}</g>
  <text x="196" y="150" font-family="Outfit" font-weight="600" font-size="104" letter-spacing="-1.5"
        fill="{text}">Velunatrix</text>
</svg>
"""


PICTURES = {
    "window-icon-dark": (icon_svg(NAVY, WARM_MOON, 256), 256, 256),
    "window-icon-light": (icon_svg(ORANGE, NAVY_MOON, 256), 256, 256),
    "brand-icon-navy": (icon_svg(NAVY, WARM_MOON, 128), 128, 128),
    "brand-icon-orange": (icon_svg(ORANGE, NAVY_MOON, 128), 128, 128),
    "wordmark-dark-ui": (wordmark_svg(NAVY, WARM_MOON, LIGHT_TEXT), 720, 230),
    "wordmark-light-ui": (wordmark_svg(ORANGE, NAVY_MOON, DARK_TEXT), 720, 230),
}


def main():
    if not shutil.which("rsvg-convert"):
        sys.exit("rsvg-convert is missing: apt-get install librsvg2-bin")
    svg_only = "--svg-only" in sys.argv
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        conf = os.path.join(tmp, "fonts.conf")
        with open(conf, "w") as f:
            f.write(f'<?xml version="1.0"?><fontconfig><dir>{FONTS}</dir>'
                    f'<cachedir>{tmp}/cache</cachedir></fontconfig>\n')
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        for name, (svg, w, h) in PICTURES.items():
            src = os.path.join(tmp, name + ".svg")
            with open(src, "w") as f:
                f.write(svg)
            if svg_only:
                shutil.copy(src, os.path.join("/tmp", name + ".svg"))
                continue
            dst = os.path.join(OUT, name + ".png")
            subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-f", "png", "-o", dst, src],
                           check=True, env=env)
            print(f"{dst} {w}x{h} {os.path.getsize(dst)} bytes")
        if svg_only:
            return
        os.makedirs(DESKTOP_ICONS, exist_ok=True)
        svg = os.path.join(DESKTOP_ICONS, "velunatrix.svg")
        with open(svg, "w") as f:
            f.write(icon_svg(NAVY, WARM_MOON, 256))
        for size in DESKTOP_ICON_SIZES:
            dst = os.path.join(DESKTOP_ICONS, f"velunatrix-{size}.png")
            subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png", "-o", dst, svg],
                           check=True, env=env)
            print(f"{dst} {size}x{size} {os.path.getsize(dst)} bytes")


if __name__ == "__main__":
    main()
