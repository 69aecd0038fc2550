#!/usr/bin/env python3
"""Drives the Share screen's "Save as…" and "Save project" with xdotool, on a small photo and on
the 20-megapixel "Kleiber" photograph: while each save dialog is open the program's window keeps
answering the window manager's _NET_WM_PING (scripts/wm-ping.py) within 200 ms, as a desktop
wants before it calls a window "not responding"; a name typed into the dialog saves the picture
or the project there. Grid's "+ Photos" on the 20-megapixel photo: the window answers while its
dialog is open and while the chosen photo is decoded, and the collage shows it. Needs a display
with no window manager (run it under xvfb-run -a)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdrive  # noqa: E402
from xdrive import check, xdo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SMALL = os.path.join(HERE, "..", "assets", "samples", "beach.jpg")
BIG = os.environ.get("VX_DRIVE_PHOTO", "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg")
# A second large photo for Grid to add (16 MP, from the same wallpaper package), else the small one.
OTHER = "/usr/share/backgrounds/Infinite-Sea_by_Aury88.jpg"
PING_LIMIT_MS = 200.0


def pings(wid, count=5):
    """The round trips of `count` pings to the window, in ms (None for one not answered in 2 s)."""
    out = subprocess.run([sys.executable, os.path.join(HERE, "wm-ping.py"), str(int(wid)), str(count), "2", "0.25"],
                         capture_output=True, text=True, timeout=60).stdout.split()
    return [None if v == "timeout" else float(v) for v in out]


def window_named(name, timeout=20.0):
    """The id of a visible window with that name, waiting up to timeout seconds; None if none."""
    end = time.time() + timeout
    while time.time() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[0]
        time.sleep(0.2)
    return None


def gone(title, timeout=10.0):
    """Whether no visible window has that name any more, waiting up to timeout seconds."""
    end = time.time() + timeout
    while time.time() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True, text=True)
        if not r.stdout.split():
            return True
        time.sleep(0.2)
    return False


def file_appears(path, timeout=60.0):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return True
        time.sleep(0.2)
    return False


class Share:
    """The program on the Share screen with the photo, no project path known."""

    def __init__(self, photo):
        env = dict(xdrive.ENV)
        env.pop("VELUNATRIX_PROJECT_OUT", None)
        self.proc = subprocess.Popen([xdrive.BIN, photo, "--screen", "share"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.wid = xdo("search", "--sync", "--onlyvisible", "--name", "Velunatrix").split()[0]
        end = time.time() + 30
        while time.time() < end and "—" not in xdo("getwindowname", self.wid):
            time.sleep(0.1)
        # Tall enough that the Share column's rows all show without scrolling.
        xdo("windowsize", self.wid, 1280, 1000)
        time.sleep(1.5)
        geo = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", self.wid).split())
        self.w, self.h = float(geo["WIDTH"]), float(geo["HEIGHT"])
        # The Share column: the preview card under the 56-point header, then the rows.
        preview = min(max((self.h - 56.0) * 0.42, 180.0), 460.0)
        self.save_as_y = 64.0 + preview + 284.0
        self.project_y = self.save_as_y + 66.0

    def click(self, x, y):
        xdo("mousemove", "--window", self.wid, int(x), int(y))
        time.sleep(0.2)
        xdo("click", "1")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def dialog_drive(p, label, y, title, target):
    """Opens the dialog by its row, pings the window while it shows, then saves to `target`."""
    check(f"{label}: the window answers before the dialog", all(v is not None for v in pings(p.wid, 2)))
    p.click(p.w / 2, y)
    dialog = window_named(title)
    check(f"{label}: the \"{title}\" dialog opens", dialog is not None)
    if dialog is None:
        return
    time.sleep(0.5)
    trips = pings(p.wid)
    answered = [v for v in trips if v is not None]
    worst = max(answered) if answered else None
    check(f"{label}: every ping answered under {PING_LIMIT_MS:.0f} ms while the dialog is open",
          len(answered) == len(trips) and worst is not None and worst < PING_LIMIT_MS, f"round trips {trips}")
    print(f"     {label}: ping round trips {trips} ms")
    # The name field has the focus: the whole path typed there saves it.
    xdo("windowfocus", "--sync", dialog)
    xdo("key", "--window", dialog, "ctrl+a")
    xdo("type", "--window", dialog, "--delay", "20", target)
    time.sleep(0.3)
    xdo("key", "--window", dialog, "Return")
    check(f"{label}: the dialog closes", gone(title))
    check(f"{label}: saved where the dialog said", file_appears(target), target)
    check(f"{label}: the window answers after the dialog", all(v is not None for v in pings(p.wid, 2)))


def drive(name, photo):
    p = Share(photo)
    try:
        dialog_drive(p, f"{name} Save as", p.save_as_y, "Export image", os.path.join(xdrive.WORK, f"{name}.jpg"))
        dialog_drive(p, f"{name} Save project", p.project_y, "Save Velunatrix project",
                     os.path.join(xdrive.WORK, f"{name}.vnp"))
    except Exception as e:
        check(f"{name} drive", False, repr(e))
    finally:
        p.stop()


def canvas_hash(p):
    """The md5 of the canvas area of the window (above the sheet)."""
    dump = os.path.join(xdrive.WORK, "grid.xwd")
    with open(dump, "wb") as f:
        f.write(subprocess.run(["xwd", "-id", p.wid, "-silent"], capture_output=True).stdout)
    band = f"0,60,{int(p.w)},{int(p.h) - 220}"
    return subprocess.run([sys.executable, os.path.join(HERE, "screen-band.py"), "hash", dump, band],
                          capture_output=True, text=True).stdout.strip()


def grid_drive(photo):
    p = Share.__new__(Share)
    env = dict(xdrive.ENV)
    p.proc = subprocess.Popen([xdrive.BIN, photo, "--tool", "collage"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        p.wid = xdo("search", "--sync", "--onlyvisible", "--name", "Velunatrix").split()[0]
        end = time.time() + 30
        while time.time() < end and "—" not in xdo("getwindowname", p.wid):
            time.sleep(0.1)
        time.sleep(3.0)  # the first collage of the photo is laid out on a job
        geo = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", p.wid).split())
        p.w, p.h = float(geo["WIDTH"]), float(geo["HEIGHT"])
        p.click(188, p.h - 163)  # the two-cell layout: its second cell takes the added photo
        time.sleep(2.0)
        before = canvas_hash(p)
        p.click(350, p.h - 104)  # "+ Photos"
        dialog = window_named("Choose photos")
        check("grid: the \"Choose photos\" dialog opens", dialog is not None)
        if dialog is None:
            return
        time.sleep(0.5)
        trips = pings(p.wid, 4)
        check("grid: every ping answered under 200 ms while the dialog is open",
              all(v is not None and v < PING_LIMIT_MS for v in trips), f"round trips {trips}")
        xdo("windowfocus", "--sync", dialog)
        xdo("key", "--window", dialog, "ctrl+l")
        xdo("type", "--window", dialog, "--delay", "20", OTHER if os.path.exists(OTHER) else SMALL)
        time.sleep(0.3)
        xdo("key", "--window", dialog, "Return")
        trips = pings(p.wid, 6)
        check("grid: every ping answered under 200 ms while the photo is decoded",
              all(v is not None and v < PING_LIMIT_MS for v in trips), f"round trips {trips}")
        print(f"     grid: ping round trips while decoding {trips} ms")
        end = time.time() + 30
        after = canvas_hash(p)
        while time.time() < end and after == before:
            time.sleep(0.5)
            after = canvas_hash(p)
        check("grid: the collage shows the added photo", after != before)
    except Exception as e:
        check("grid drive", False, repr(e))
    finally:
        p.stop()


drive("small", SMALL)
if os.path.exists(BIG):
    drive("big", BIG)
else:
    check(f"the 20 MP photo {BIG} is installed (scripts/install-deps.sh)", False)
if os.path.exists(BIG):
    grid_drive(BIG)
xdrive.finish("save dialog")
