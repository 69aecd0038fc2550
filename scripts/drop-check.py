#!/usr/bin/env python3
"""Drops two pictures on the editor of the real program through a real X drag and drop: a small
GTK 3 window (python3-gi) offers the files of a small photo and of a 20-megapixel Debian
wallpaper as text/uri-list, and xdotool presses on it, moves onto the editor's canvas and
releases there, as a file manager's drag goes. The window must answer the window manager's
pings (scripts/wm-ping.py) while the pictures decode, and the project saved with Ctrl+S after
the drop must hold both as layers of their own, over the photo first opened.
Needs a display without a window manager (screenshot-check.sh runs it under xvfb-run)."""
import os
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import check, xdo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OPENED = os.path.abspath(os.path.join(HERE, "..", "assets", "samples", "beach.jpg"))
SMALL = "/usr/share/backgrounds/Fossa_by_Jasper_Roks.jpg"
BIG = os.environ.get("VX_DRIVE_PHOTO", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg")
PING_LIMIT_MS = 200.0
SOURCE_TITLE = "velunatrix-drop-source"

# The drag source: a small window at (x, y) that offers the given files as text/uri-list from a
# press-and-drag with the first button, and quits a while after the drag ended.
SOURCE = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk

x, y, uris = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
win = Gtk.Window(title="%s")
win.set_default_size(160, 80)
win.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="pictures"))
win.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY)


def data_get(widget, context, data, info, time):
    data.set_uris(uris)
    print("data asked for", flush=True)


def drag_end(widget, context):
    print("drag ended", flush=True)
    GLib.timeout_add(3000, Gtk.main_quit)


box.connect("drag-data-get", data_get)
box.connect("drag-end", drag_end)
win.connect("destroy", Gtk.main_quit)
win.show_all()
GLib.timeout_add(120000, Gtk.main_quit)
Gtk.main()
""" % SOURCE_TITLE


def gtk_python():
    """A Python that has the GTK bindings: this one, or Debian's own (python3-gi is installed for
    it, not for a Python of another origin first on the PATH)."""
    for py in (sys.executable, "/usr/bin/python3"):
        if py and subprocess.run([py, "-c", "import gi"], capture_output=True).returncode == 0:
            return py
    return None


def start_pings(wid, count, gap):
    return subprocess.Popen([sys.executable, os.path.join(HERE, "wm-ping.py"), str(int(wid)), str(count), "2", str(gap)],
                            stdout=subprocess.PIPE, text=True)


def layer_names(m):
    return [layer.get("name") for layer in (m or {}).get("layers", [])]


def main():
    for path in (OPENED, SMALL, BIG):
        if not os.path.exists(path):
            print(f"drop-check: missing {path}")
            raise SystemExit(1)
    py = gtk_python()
    if py is None:
        print("drop-check: no Python with the GTK 3 bindings (python3-gi, gir1.2-gtk-3.0)")
        raise SystemExit(1)
    p = xdrive.Program(OPENED, sheet=0, canvas=(1200, 800), settle_timeout=30.0)
    source = None
    try:
        before = p.saved(timeout=40.0)
        check("drop: the photo opened is the one layer", before is not None and len(before.get("layers", [])) == 1,
              layer_names(before))
        # The source at the display's lower left, mapped after the editor so it lies above it.
        display_h = int(xdo("getdisplaygeometry").split()[1])
        sx, sy = 20, display_h - 120
        uris = [urllib.parse.urljoin("file:", urllib.parse.quote(f)) for f in (SMALL, BIG)]
        source = subprocess.Popen([py, "-c", SOURCE, str(sx), str(sy), *uris], env=dict(xdrive.ENV, GDK_BACKEND="x11"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        swid = xdo("search", "--sync", "--onlyvisible", "--name", SOURCE_TITLE).split()[0]
        time.sleep(0.5)
        geo = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", swid).split())
        start = (int(geo["X"]) + int(geo["WIDTH"]) // 2, int(geo["Y"]) + int(geo["HEIGHT"]) // 2)
        wgeo = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", p.wid).split())
        # The drop lands in the middle of the editor's canvas, above the source window.
        target = (int(wgeo["X"]) + int(p.w) // 2, int(wgeo["Y"]) + int(xdrive.TOP_BAR + (p.h - xdrive.TOP_BAR) / 3))
        xdo("mousemove", *start)
        time.sleep(0.3)
        xdo("mousedown", 1)
        time.sleep(0.1)
        steps = 30
        for i in range(1, steps + 1):
            t = i / steps
            xdo("mousemove", round(start[0] + (target[0] - start[0]) * t), round(start[1] + (target[1] - start[1]) * t))
            time.sleep(0.03)
        time.sleep(0.4)
        # Pings from the release on, through the decoding of the 20-megapixel photo.
        pinger = start_pings(p.wid, 16, 0.1)
        xdo("mouseup", 1)
        out = pinger.communicate(timeout=60)[0]
        trips = [None if v == "timeout" else float(v) for v in out.split()]
        check(f"drop: every ping answered under {PING_LIMIT_MS:.0f} ms while the pictures decode",
              len(trips) == 16 and all(v is not None and v < PING_LIMIT_MS for v in trips), trips)
        print(f"     drop: ping round trips {trips} ms")
        # The layers land once both are decoded; the save waits for a running job.
        xdrive.Program.settle(p, timeout=60.0)
        after = None
        end = time.time() + 60.0
        while time.time() < end:
            after = p.saved(timeout=40.0)
            if after is not None and len(after.get("layers", [])) >= 3:
                break
            time.sleep(1.0)
        names = layer_names(after)
        check("drop: both dropped pictures became layers over the photo", len(names) == 3, names)
        print(f"     drop: layers {names}")
        source.terminate()
        log = source.communicate(timeout=10)[0]
        check("drop: the program asked the drag source for the files", "data asked for" in log, log.strip())
        source = None
    finally:
        if source is not None:
            source.kill()
            source.wait()
        p.stop()
    xdrive.finish("drop")


if __name__ == "__main__":
    main()
