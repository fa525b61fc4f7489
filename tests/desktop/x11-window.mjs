// X11 pieces for the window tests: a window manager, its close button, the ICCCM state of a
// window, and a stand-in for a tray that owns _NET_SYSTEM_TRAY_S0.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { spawnManaged, until } from './harness.mjs';

const run = promisify(execFile);

export const x = async (display, cmd, args) =>
  (await run(cmd, args, { env: { PATH: process.env.PATH, DISPLAY: display }, timeout: 5_000 })).stdout;

// Minimising needs a window manager: without one an X window has no iconic state.
export async function startWindowManager(display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-wm-'));
  const wm = spawnManaged('openbox', 'openbox', ['--sm-disable'], { env: { PATH: process.env.PATH, DISPLAY: display, HOME: home } });
  await until('the window manager', 10_000, () =>
    x(display, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).then((o) => /window id/.test(o), () => false));
  return {
    stop: async () => {
      await wm.stop();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// The program's top-level windows named `name`, mapped or not.
export async function windowsNamed(display, name) {
  const out = await x(display, 'xdotool', ['search', '--name', `^${name}$`]).catch(() => '');
  return out.split('\n').filter(Boolean);
}

// WM_STATE as the window manager set it: 'Normal', 'Iconic', 'Withdrawn', or null when it set none.
export async function wmState(display, id) {
  const out = await x(display, 'xprop', ['-id', id, 'WM_STATE']).catch(() => '');
  return /window state: (\w+)/.exec(out)?.[1] ?? null;
}

const CLOSE_WINDOW = `
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class Ev(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
ev = Ev(type=33, send_event=1, window=w, message_type=x.XInternAtom(d, b"WM_PROTOCOLS", 0), format=32)
ev.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, w, 0, 0, ctypes.byref(ev))
x.XFlush(d)
`;

// A window manager's close button: WM_DELETE_WINDOW sent to each window named `name`.
export async function closeWindows(display, name) {
  const ids = await windowsNamed(display, name);
  if (ids.length === 0) throw new Error(`no window named ${name}`);
  for (const id of ids) await x(display, '/usr/bin/python3', ['-c', CLOSE_WINDOW, id]);
}

// Owns the selection a system tray manager owns, from a window of its own, until stopped; it
// docks nothing.
const TRAY_OWNER = `
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
sel = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)
x.XSetSelectionOwner(d, sel, w, 0)
x.XSync(d, 0)
assert x.XGetSelectionOwner(d, sel) == w
print("owned", flush=True)
sys.stdin.read()
`;

export async function startTrayOwner(display) {
  const owner = spawnManaged('tray selection owner', '/usr/bin/python3', ['-c', TRAY_OWNER], {
    env: { PATH: process.env.PATH, DISPLAY: display },
    stdin: 'pipe',
  });
  await owner.waitForLine(/^owned$/, 10_000, { streams: ['stdout'] });
  return { stop: () => owner.stop() };
}
