"""Reads windows off the X server for the desktop tests; prints JSON.

  x-window.py geometry ID...     each window's place on the screen and whether it is viewable
  x-window.py button X Y W H     the middle of a push button drawn in that part of the screen,
                                 or null: a box in the lower half, at least 40 px wide and 12 px high
"""
import ctypes
import json
import sys
from collections import Counter

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSetErrorHandler.restype = ctypes.c_void_p
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ERROR_HANDLER)  # a window gone meanwhile is skipped, not fatal


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
root = x.XDefaultRootWindow(display)


def geometry(ids):
    out = []
    for wid in ids:
        a = Attributes()
        if not x.XGetWindowAttributes(display, wid, ctypes.byref(a)):
            continue
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x.XTranslateCoordinates(display, wid, root, 0, 0, ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
        out.append({"id": wid, "x": rx.value, "y": ry.value, "width": a.width, "height": a.height,
                    "viewable": a.map_state == 2})
    return out


def button(left, top, width, height):
    image = x.XGetImage(display, root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    pixels = [[x.XGetPixel(image, i, j) & 0xFFFFFF for i in range(width)] for j in range(height)]
    background = Counter(p for row in pixels for p in row).most_common(1)[0][0]

    def differs(p):
        return any(abs(((p >> s) & 255) - ((background >> s) & 255)) > 3 for s in (0, 8, 16))

    # Rows of the lower half holding a long stretch that is not the background: a button's face
    # (text is broken up by the gaps between its letters).
    spans = {}
    for j in range(height // 2, height):
        best, begin = (0, 0), None
        for i, p in enumerate(pixels[j] + [background]):
            if differs(p):
                begin = i if begin is None else begin
            elif begin is not None:
                best = max(best, (i - begin, begin))
                begin = None
        if best[0] >= 40 and best[0] < 0.95 * width:
            spans[j] = (best[1], best[1] + best[0])
    runs, run = [], []
    for j in sorted(spans):
        if run and j != run[-1] + 1:
            runs.append(run)
            run = []
        run.append(j)
    if run:
        runs.append(run)
    runs = [r for r in runs if len(r) >= 12]
    if not runs:
        return None
    r = max(runs, key=len)
    x0 = min(spans[j][0] for j in r)
    x1 = max(spans[j][1] for j in r)
    return {"x": left + (x0 + x1) // 2, "y": top + (r[0] + r[-1]) // 2}


cmd, args = sys.argv[1], sys.argv[2:]
if cmd == "geometry":
    print(json.dumps(geometry([int(a, 0) for a in args])))
elif cmd == "button":
    print(json.dumps(button(*[int(a) for a in args])))
else:
    sys.exit(f"unknown command {cmd}")
