#!/usr/bin/env python3
"""Checks the icon drawings in assets/icons/ against the rules every icon follows.

- one file per name of the icon table in src/app/widgets/icon_table.cpp, and no other files;
- the root declares the SVG namespace, a 0 0 24 24 view box and a width and height of 24;
- everything sits in one group with fill none, stroke #F7F7F7, width 1.75, round caps and joins;
- inside it only paths, circles, rectangles and ellipses, with no styling of their own except
  solid fills (fill #F7F7F7 with stroke none) in the icons allowed to have them and dashes
  (every dash and gap 1.2 to 3 units) in the icons allowed to have them;
- #F7F7F7 is the only colour, and nothing refers outside the file.

Usage: tools/check_icons.py [repository root]. Prints one line per problem; exit status 1 when
there is any.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

SVG_NS = "http://www.w3.org/2000/svg"
INK = "#F7F7F7"

# Icons with small solid marks (dots); every other icon is outline only.
FILLED = {"addphoto", "dispersion", "drawing", "drive", "emoji", "filled_shape", "heal", "info",
          "more", "photo", "sticker", "tiltshift"}
# Icons whose dashed strokes mark selections and guides.
DASHED = {"blur_pen", "box", "cut_layer", "flip_h", "flip_v", "fliprotate", "freecrop", "lasso",
          "resize", "sel_brush", "sel_ellipse", "sel_rect", "selection", "tiltshift"}

GROUP_ATTRS = {"fill": "none", "stroke": INK, "stroke-width": "1.75",
               "stroke-linecap": "round", "stroke-linejoin": "round"}
SHAPES = {
    "path": {"d"},
    "circle": {"cx", "cy", "r"},
    "rect": {"x", "y", "width", "height", "rx", "ry"},
    "ellipse": {"cx", "cy", "rx", "ry"},
}
COMMON = {"transform"}
TRANSFORM = re.compile(r"^\s*(rotate|translate|scale)\(\s*-?[\d.]+(\s*[ ,]\s*-?[\d.]+)*\s*\)\s*$")
REFUSED = ["href", "url(", "<!doctype", "<!entity", "<?xml-stylesheet", "@import", "<style",
           "<script", "<image", "<foreignobject", "xinclude", "<use"]


def table_names(root):
    src = open(os.path.join(root, "src/app/widgets/icon_table.cpp"), encoding="utf-8").read()
    body = src[src.index("kIconNames"):]
    body = body[body.index("{") + 1:body.index("};")]
    return re.findall(r'"([a-z0-9_]+)"', body)


def check_icon(name, text):
    problems = []
    low = text.lower()
    for bad in REFUSED:
        if bad in low:
            problems.append(f"refers outside itself or styles itself ({bad})")
    colours = set(re.findall(r"#[0-9A-Fa-f]{3,8}\b", text))
    if colours - {INK}:
        problems.append(f"colours other than {INK}: {sorted(colours - {INK})}")
    if re.search(r"\brgba?\(|\bhsla?\(|currentcolor", low):
        problems.append("colour functions are not allowed")
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return problems + [f"not well-formed XML: {e}"]
    if root.tag != f"{{{SVG_NS}}}svg":
        problems.append("root is not an svg element in the SVG namespace")
    want = {"viewBox": "0 0 24 24", "width": "24", "height": "24"}
    for k, v in want.items():
        if root.get(k) != v:
            problems.append(f"root {k} is {root.get(k)!r}, not {v!r}")
    extra_root = set(root.attrib) - set(want)
    if extra_root:
        problems.append(f"root has other attributes: {sorted(extra_root)}")
    kids = list(root)
    if len(kids) != 1 or kids[0].tag != f"{{{SVG_NS}}}g":
        return problems + ["the root must hold exactly one group"]
    group = kids[0]
    if dict(group.attrib) != GROUP_ATTRS:
        problems.append(f"group attributes are {dict(group.attrib)}, not {GROUP_ATTRS}")
    if (root.text or "").strip() or (group.text or "").strip():
        problems.append("stray text")
    has_fill = has_dash = False
    if len(group) == 0:
        problems.append("empty drawing")
    for el in group:
        tag = el.tag.replace(f"{{{SVG_NS}}}", "")
        if tag not in SHAPES:
            problems.append(f"element <{tag}> is not a path, circle, rect or ellipse")
            continue
        if len(el) or (el.text or "").strip():
            problems.append(f"<{tag}> has content")
        attrs = dict(el.attrib)
        fill = attrs.pop("fill", None)
        stroke = attrs.pop("stroke", None)
        dash = attrs.pop("stroke-dasharray", None)
        if "transform" in attrs and not TRANSFORM.match(attrs["transform"]):
            problems.append(f"<{tag}> has an unusual transform {attrs['transform']!r}")
        unknown = set(attrs) - SHAPES[tag] - COMMON
        if unknown:
            problems.append(f"<{tag}> styles itself: {sorted(unknown)}")
        missing = {"d"} if tag == "path" else ({"cx", "cy", "r"} if tag == "circle" else set())
        if missing - set(attrs):
            problems.append(f"<{tag}> lacks {sorted(missing - set(attrs))}")
        if fill is not None or stroke is not None:
            if fill != INK or stroke != "none":
                problems.append(f'<{tag}> fill must be fill="{INK}" stroke="none"')
            has_fill = True
        if dash is not None:
            has_dash = True
            try:
                parts = [float(p) for p in re.split(r"[ ,]+", dash.strip())]
            except ValueError:
                parts = []
            if not parts or any(p < 1.2 or p > 3 for p in parts):
                problems.append(f"dash lengths {dash!r} must each be within 1.2 to 3")
            if fill is not None:
                problems.append("a filled mark cannot be dashed")
    if has_fill != (name in FILLED):
        problems.append("has fills but is not one of the filled icons" if has_fill
                        else "must have a filled mark")
    if has_dash != (name in DASHED):
        problems.append("has dashes but is not one of the dashed icons" if has_dash
                        else "must have a dashed stroke")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    folder = os.path.join(root, "assets/icons")
    names = table_names(root)
    failures = 0
    if len(names) != 127:
        print(f"icon table: {len(names)} names, not 127")
        failures += 1
    if names != sorted(names) or len(set(names)) != len(names):
        print("icon table: names are not sorted and unique")
        failures += 1
    if "more" not in names:
        print('icon table: "more" is missing')
        failures += 1
    for rule_set, label in ((FILLED, "filled"), (DASHED, "dashed")):
        for n in sorted(rule_set - set(names)):
            print(f"{label} icon {n} is not in the table")
            failures += 1
    files = {f[:-4] for f in os.listdir(folder) if f.endswith(".svg")}
    others = {f for f in os.listdir(folder) if not f.endswith(".svg")}
    for n in sorted(files - set(names)):
        print(f"{n}.svg: not in the icon table")
        failures += 1
    for f in sorted(others):
        print(f"{f}: not an icon drawing")
        failures += 1
    for n in names:
        path = os.path.join(folder, n + ".svg")
        if not os.path.exists(path):
            print(f"{n}.svg: missing")
            failures += 1
            continue
        for p in check_icon(n, open(path, encoding="utf-8").read()):
            print(f"{n}.svg: {p}")
            failures += 1
    if failures:
        print(f"{failures} problem(s)")
        return 1
    print(f"{len(names)} icons follow the drawing rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
