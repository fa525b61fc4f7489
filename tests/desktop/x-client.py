#!/usr/bin/python3
"""A small X client for the desktop tests, on the display of $DISPLAY (libX11 through ctypes).

  x-client.py watch   prints one JSON line per _NET_ACTIVE_WINDOW request any client sends to
                      the root window: {"event": "activate", "window", "source", "time"}
  x-client.py window  maps a window named "Other", marks it as used by the user just now
                      (_NET_WM_USER_TIME, the way a program stamps a key press) and keeps it
                      until stdin closes; prints {"event": "window", "id", "time"}
  x-client.py now     prints the X server's current time {"event": "now", "time"} and exits

watch and window print {"event": "ready"} once they listen.
"""
import ctypes
import ctypes.util
import json
import select
import sys

x = ctypes.CDLL(ctypes.util.find_library("X11"))

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("atom", Atom),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xproperty", XPropertyEvent), ("pad", ctypes.c_long * 24)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x.XPending.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = Window
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                  ctypes.c_ulong]
x.XStoreName.argtypes = [ctypes.c_void_p, Window, ctypes.c_char_p]
x.XMapWindow.argtypes = [ctypes.c_void_p, Window]
x.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]

CLIENT_MESSAGE = 33
PROPERTY_NOTIFY = 28
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
PROPERTY_CHANGE_MASK = 1 << 22
PROP_MODE_REPLACE = 0
PROP_MODE_APPEND = 2
XA_CARDINAL = 6


def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def events(display):
    """Yields X events; ends when stdin closes."""
    fd = x.XConnectionNumber(display)
    event = XEvent()
    while True:
        while x.XPending(display):
            x.XNextEvent(display, ctypes.byref(event))
            yield event
        ready, _, _ = select.select([fd, sys.stdin], [], [])
        if sys.stdin in ready and not sys.stdin.readline():
            return


def watch(display):
    root = x.XDefaultRootWindow(display)
    active = x.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0)
    x.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    x.XFlush(display)
    say({"event": "ready"})
    for event in events(display):
        if event.type == CLIENT_MESSAGE and event.xclient.message_type == active:
            data = event.xclient.data
            say({"event": "activate", "window": event.xclient.window, "source": data[0],
                 "time": data[1] & 0xFFFFFFFF})


def server_time(display, win):
    """The server's time, from the PropertyNotify of appending nothing to a property of win."""
    x.XSelectInput(display, win, PROPERTY_CHANGE_MASK)
    x.XChangeProperty(display, win, x.XInternAtom(display, b"WM_NAME", 0), 31, 8,
                      PROP_MODE_APPEND, None, 0)
    x.XFlush(display)
    event = XEvent()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == PROPERTY_NOTIFY and event.xproperty.window == win:
            return event.xproperty.time


def now(display):
    root = x.XDefaultRootWindow(display)
    win = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    say({"event": "now", "time": server_time(display, win)})


def window(display):
    root = x.XDefaultRootWindow(display)
    win = x.XCreateSimpleWindow(display, root, 50, 50, 400, 300, 0, 0, 0xFFFFFF)
    x.XStoreName(display, win, b"Other")
    now = server_time(display, win)
    stamp = (ctypes.c_long * 1)(now)
    x.XChangeProperty(display, win, x.XInternAtom(display, b"_NET_WM_USER_TIME", 0), XA_CARDINAL,
                      32, PROP_MODE_REPLACE, stamp, 1)
    x.XMapWindow(display, win)
    x.XFlush(display)
    say({"event": "window", "id": win, "time": now})
    say({"event": "ready"})
    for _ in events(display):
        pass


def main():
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    {"watch": watch, "window": window, "now": now}[sys.argv[1]](display)


if __name__ == "__main__":
    main()
