"""Sends a window the window manager's _NET_WM_PING and times its answer, as a desktop does before
it calls a window "not responding". Prints one round trip in milliseconds a line, or "timeout"
for a ping not answered in time. The display must have no window manager (Xvfb): the answer goes
to the root window with SubstructureRedirect, which only one client may select.

    python3 scripts/wm-ping.py WINDOW_ID [COUNT [TIMEOUT_S [GAP_S]]]
"""
import ctypes
import ctypes.util
import select
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
Window = Atom = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20


def main():
    wid = int(sys.argv[1], 0)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    gap = float(sys.argv[4]) if len(sys.argv) > 4 else 0.2
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("wm-ping: no display")
    root = x11.XDefaultRootWindow(dpy)
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ping = x11.XInternAtom(dpy, b"_NET_WM_PING", 0)
    x11.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT)
    fd = x11.XConnectionNumber(dpy)
    for n in range(count):
        stamp = 1000 + n
        ev = XEvent()
        ev.xclient.type = CLIENT_MESSAGE
        ev.xclient.window = wid
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.data[0] = ping
        ev.xclient.data[1] = stamp
        ev.xclient.data[2] = wid
        t0 = time.monotonic()
        x11.XSendEvent(dpy, wid, 0, 0, ctypes.byref(ev))
        x11.XFlush(dpy)
        answered = None
        while answered is None and time.monotonic() - t0 < timeout:
            if not x11.XPending(dpy):
                select.select([fd], [], [], 0.01)
                continue
            got = XEvent()
            x11.XNextEvent(dpy, ctypes.byref(got))
            c = got.xclient
            if got.type == CLIENT_MESSAGE and c.message_type == protocols and c.data[0] == ping and c.data[1] == stamp:
                answered = (time.monotonic() - t0) * 1000.0
        print("timeout" if answered is None else "%.1f" % answered, flush=True)
        time.sleep(gap)


main()
