// Real notification servers and shells from Debian, started headless on a test's X server and
// private session bus: dunst under openbox, xfce4-notifyd under xfwm4, GNOME Shell on X11 and
// as a nested Wayland compositor, Plasma with KWin on X11. Each peer reads its own banner back
// (the way its users would see it), clicks it the way its users would, and tells which window
// has the focus as its window manager has it.
//
// QUENMAR_DESKTOP_PEERS picks the peers (comma-separated; default all of PEERS): a slow one
// can be left out of a run.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import { spawnManaged, until, waitForBusName } from './harness.mjs';

export const PEERS = ['dunst', 'xfce', 'gnome', 'gnome-wayland', 'plasma'];

const XWINDOW = fileURLToPath(new URL('./x-window.py', import.meta.url));

// Every program a peer needs, as a fresh machine gets it from the packages in scripts/lib.sh.
const PROGRAMS = {
  dunst: ['/usr/bin/dunst', '/usr/bin/dunstctl', '/usr/bin/openbox'],
  xfce: ['/usr/bin/xfwm4', '/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd'],
  gnome: ['/usr/bin/gnome-shell', '/usr/bin/gjs', '/usr/share/gnome-shell/org.gnome.Shell.Notifications'],
  // The host finds Qt's Wayland platform plugin: on a Wayland session Qt chooses it by itself.
  'gnome-wayland': ['/usr/bin/gnome-shell', '/usr/bin/gjs', '/usr/share/gnome-shell/org.gnome.Shell.Notifications', '/usr/bin/Xwayland', '/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so'],
  plasma: ['/usr/bin/kwin_x11', '/usr/bin/plasmashell', '/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd', '/usr/bin/kglobalaccel5'],
};

export function selectedPeers(value = process.env.QUENMAR_DESKTOP_PEERS) {
  if (value === undefined || value.trim() === '') return [...PEERS];
  const names = value.split(',').map((s) => s.trim()).filter(Boolean);
  const unknown = names.filter((n) => !PEERS.includes(n));
  if (unknown.length > 0) throw new Error(`QUENMAR_DESKTOP_PEERS: unknown peer ${unknown.join(', ')} (known: ${PEERS.join(', ')})`);
  return PEERS.filter((p) => names.includes(p));
}

export function missingPrograms(peer) {
  return PROGRAMS[peer].filter((p) => {
    try {
      fs.accessSync(p, fs.constants.R_OK);
      return false;
    } catch {
      return true;
    }
  });
}

// ---------------------------------------------------------------------------------------
// X11 as the window manager sees it

function runIn(env, cmd, args, { timeout = 10_000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env, timeout, killSignal: 'SIGKILL' }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${cmd} ${args.join(' ')}: ${stderr.trim() || error.message}`));
      else resolve(stdout);
    });
  });
}

export function xOf(display, extraEnv = {}) {
  const env = { PATH: process.env.PATH, DISPLAY: display, LANG: 'C.UTF-8', ...extraEnv };
  const x = (cmd, args, opts) => runIn(env, cmd, args, opts);
  const ids = (out) => out.split('\n').filter(Boolean).map(Number);
  const xwindow = async (...args) => JSON.parse(await x('/usr/bin/python3', [XWINDOW, ...args]));
  return {
    x,
    // The window the window manager calls active (0 for none).
    async activeWindow() {
      const out = await x('xprop', ['-root', '-notype', '_NET_ACTIVE_WINDOW']).catch(() => '');
      const m = out.match(/window id # (0x[0-9a-f]+)/i);
      return m ? Number(m[1]) : 0;
    },
    // Client windows by exact title (xdotool exits 1 when none is found).
    windowsNamed: async (title) => ids(await x('xdotool', ['search', '--name', `^${title}$`]).catch(() => '')),
    // Mapped windows of a WM_CLASS, with their place on the screen.
    async shownWindowsOfClass(cls) {
      const found = ids(await x('xdotool', ['search', '--onlyvisible', '--class', `^${cls}$`]).catch(() => ''));
      return (await xwindow('geometry', ...found.map(String))).filter((w) => w.viewable && w.width > 1 && w.height > 1);
    },
    // Where a window shows a push button: a filled box across its lower part, or null.
    buttonIn: (w) => xwindow('button', String(w.x), String(w.y), String(w.width), String(w.height)),
    click: (px, py, button = 1) => x('xdotool', ['mousemove', String(Math.round(px)), String(Math.round(py)), 'click', String(button)]),
    activate: (id) => x('xdotool', ['windowactivate', '--sync', String(id)]),
  };
}

// What the window manager of an X11 session gives the focus to, and how a user gives it to
// another window (a pager's activation request, as a task bar sends it).
function x11Focus(display) {
  const xs = xOf(display);
  return {
    otherDisplay: display,
    hostEnv: {},
    async focus(title) {
      const [id] = await xs.windowsNamed(title);
      if (id === undefined) throw new Error(`no window ${title}`);
      await xs.activate(id);
    },
    async minimise(title) {
      const found = await xs.windowsNamed(title);
      if (found.length === 0) throw new Error(`no window ${title}`);
      for (const id of found) await xs.x('xdotool', ['windowminimize', String(id)]).catch(() => {});
      const hidden = async (id) => /_NET_WM_STATE_HIDDEN/.test(await xs.x('xprop', ['-id', String(id), '_NET_WM_STATE']).catch(() => ''));
      await until(`${title} to be minimised`, 10_000, async () => (await Promise.all(found.map(hidden))).some(Boolean), 100);
    },
    async focused() {
      const id = await xs.activeWindow();
      if (id === 0) return null;
      const props = await xs.x('xprop', ['-id', String(id), '-notype', '_NET_WM_NAME', 'WM_NAME', '_NET_WM_PID']).catch(() => '');
      const title = props.match(/^_NET_WM_NAME = "(.*)"$/m)?.[1] ?? props.match(/^WM_NAME = "(.*)"$/m)?.[1] ?? null;
      return { title, pid: Number(props.match(/^_NET_WM_PID = (\d+)$/m)?.[1] ?? 0) };
    },
  };
}

// A plain window of another program, to hold the focus while a toast comes.
export async function startOtherWindow(display, { title = 'Other program', env = {} } = {}) {
  const proc = spawnManaged('xmessage', 'xmessage', ['-buttons', '', '-geometry', '400x200+200+200', '-title', title, 'another program has the focus'], {
    env: { PATH: process.env.PATH, DISPLAY: display, LANG: 'C.UTF-8', ...env },
  });
  const xs = xOf(display, env);
  const [id] = await until(`the window ${title}`, 10_000, async () => {
    if (proc.exit) throw proc.failure(proc.describeExit());
    const found = await xs.windowsNamed(title);
    return found.length > 0 ? found : null;
  });
  return { id, proc, stop: () => proc.stop() };
}

// ---------------------------------------------------------------------------------------
// Private buses and folders a peer needs

async function tempRoot(prefix) {
  const root = await fsp.mkdtemp(path.join(os.tmpdir(), `quenmar-${prefix}-`));
  const dirs = { root, home: path.join(root, 'home'), config: path.join(root, 'config'), data: path.join(root, 'data'), cache: path.join(root, 'cache'), runtime: path.join(root, 'runtime') };
  for (const d of Object.values(dirs)) await fsp.mkdir(d, { recursive: true });
  await fsp.chmod(dirs.runtime, 0o700);
  return dirs;
}

function peerEnv(desk, dirs, extra = {}) {
  return {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: desk.display,
    DBUS_SESSION_BUS_ADDRESS: desk.busAddress,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    ...extra,
  };
}

// A system bus of the test's own (GNOME Shell asks it for logind, accounts and more; nobody
// answers there, which the shell takes as a machine without them).
async function startSystemBus(dirs) {
  const socket = path.join(dirs.root, 'system_bus_socket');
  const config = path.join(dirs.root, 'system.conf');
  await fsp.writeFile(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const proc = spawnManaged('system dbus-daemon', 'dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'], {
    env: { PATH: process.env.PATH, HOME: dirs.home },
  });
  const address = await proc.waitForLine(/^unix:/, 10_000, { streams: ['stdout'] });
  return { address, stop: () => proc.stop() };
}

function dbusCall(env, dest, objectPath, method, ...args) {
  return runIn(env, 'gdbus', ['call', '--session', '--dest', dest, '--object-path', objectPath, '--method', method, ...args]);
}

async function waitForWindowManager(xs, timeout = 20_000) {
  await until('the window manager', timeout, () => xs.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).then((o) => /window id/.test(o), () => false), 200);
}

// ---------------------------------------------------------------------------------------
// The peers. Each start returns:
//   banner(): what the peer shows now as a toast, { summary?, ... } or null
//   click(): a user's click on the shown toast's default action
//   describe(): what the peer shows, for a failure message
//   stop()

async function startDunst(desk) {
  const dirs = await tempRoot('dunst');
  const env = peerEnv(desk, dirs);
  const xs = xOf(desk.display);
  const procs = [];
  const stop = async () => {
    for (const p of procs.reverse()) await p.stop();
    await fsp.rm(dirs.root, { recursive: true, force: true });
  };
  try {
    procs.push(spawnManaged('openbox', 'openbox', ['--sm-disable'], { env }));
    await waitForWindowManager(xs);
    // Its own settings as Debian ships them (/etc/xdg/dunst/dunstrc); -print reports every
    // toast it receives on stdout.
    const dunst = spawnManaged('dunst', 'dunst', ['-print'], { env });
    procs.push(dunst);
    await waitForBusName(desk.busAddress, 'org.freedesktop.Notifications', 15_000);
    const count = async (which) => Number((await runIn(env, 'dunstctl', ['count', which])).trim());
    const received = () => dunst.stream('stdout').filter((l) => /^\s*summary: /.test(l)).map((l) => l.replace(/^\s*summary: '?|'$/g, ''));
    return {
      name: 'dunst',
      ...x11Focus(desk.display),
      async banner() {
        if ((await count('displayed')) === 0) return null;
        const shown = await xs.shownWindowsOfClass('Dunst');
        if (shown.length === 0) return null;
        return { summary: received().at(-1), window: shown[0] };
      },
      // dunst's own settings give the middle button "do the action" (the left one closes).
      async click() {
        const { window: w } = await this.banner();
        await xs.click(w.x + w.width / 2, w.y + w.height / 2, 2);
      },
      describe: async () => `dunst: ${await count('displayed')} displayed, ${await count('waiting')} waiting; received ${JSON.stringify(received())}`,
      stop,
    };
  } catch (err) {
    await stop();
    throw err;
  }
}

async function startXfce(desk) {
  const dirs = await tempRoot('xfce');
  const env = peerEnv(desk, dirs);
  const xs = xOf(desk.display);
  const procs = [];
  const stop = async () => {
    for (const p of procs.reverse()) await p.stop();
    await fsp.rm(dirs.root, { recursive: true, force: true });
  };
  try {
    procs.push(spawnManaged('xfwm4', 'xfwm4', [], { env }));
    await waitForWindowManager(xs);
    procs.push(spawnManaged('xfce4-notifyd', PROGRAMS.xfce[1], [], { env }));
    await waitForBusName(desk.busAddress, 'org.freedesktop.Notifications', 15_000);
    const shown = () => xs.shownWindowsOfClass('Xfce4-notifyd');
    return {
      name: 'xfce',
      ...x11Focus(desk.display),
      // One toast window on screen; xfce4-notifyd draws the texts itself, so the summary is
      // not read back here.
      async banner() {
        const windows = await shown();
        return windows.length > 0 ? { window: windows[0], windows: windows.length } : null;
      },
      // A user clicks the action's button where the toast shows one, else its body.
      async click() {
        const [w] = await shown();
        const button = await xs.buttonIn(w);
        if (button) await xs.click(button.x, button.y);
        else await xs.click(w.x + w.width / 2, w.y + w.height / 2);
        return { button: button !== null };
      },
      describe: async () => `xfce4-notifyd: toast windows ${JSON.stringify(await shown())}`,
      stop,
    };
  } catch (err) {
    await stop();
    throw err;
  }
}

// GNOME Shell as the X11 session's window manager (--x11 --replace), or as a Wayland
// compositor in a window of the test's X server (--nested --wayland) with its own Xwayland.
async function startGnome(desk, { wayland = false } = {}) {
  const dirs = await tempRoot(wayland ? 'gnome-wayland' : 'gnome');
  const procs = [];
  let system;
  const stop = async () => {
    for (const p of procs.reverse()) await p.stop();
    await system?.stop();
    await fsp.rm(dirs.root, { recursive: true, force: true });
  };
  try {
    system = await startSystemBus(dirs);
    const env = peerEnv(desk, dirs, {
      DBUS_SYSTEM_BUS_ADDRESS: system.address,
      XDG_SESSION_TYPE: wayland ? 'wayland' : 'x11',
      XDG_CURRENT_DESKTOP: 'GNOME',
      // The nested compositor's screen (its window on the test's X server).
      ...(wayland ? { MUTTER_DEBUG_DUMMY_MODE_SPECS: '1920x1080' } : {}),
    });
    // --unsafe-mode: org.gnome.Shell.Eval answers, which is how the test reads the message tray.
    const args = wayland ? ['--nested', '--wayland', '--unsafe-mode'] : ['--x11', '--replace', '--unsafe-mode'];
    const shell = spawnManaged('gnome-shell', 'gnome-shell', args, { env });
    procs.push(shell);
    await waitForBusName(desk.busAddress, 'org.gnome.Shell', 30_000);
    const evaluate = async (js) => {
      const out = await dbusCall(env, 'org.gnome.Shell', '/org/gnome/Shell', 'org.gnome.Shell.Eval', js);
      const m = out.match(/^\((true|false), '(.*)'\)\s*$/s);
      if (!m || m[1] !== 'true') throw new Error(`Shell.Eval ${js}: ${out.trim()}`);
      return m[2] === '' ? undefined : JSON.parse(m[2].replace(/\\'/g, "'").replace(/\\\\/g, '\\'));
    };
    await until('the shell to finish starting', 30_000, () => evaluate('!Main.layoutManager._startingUp').catch(() => false), 200);
    // The shell starts in its overview, where no window has the focus; a user leaves it first.
    await evaluate('Main.overview.hide(); true');
    await until('the overview to close', 10_000, () => evaluate('!Main.overview.visible && !Main.overview.animationInProgress'), 200);
    // The shell's own notification server for other programs, a D-Bus-activated service of
    // gnome-shell; the test's bus activates nothing, so the test starts it.
    procs.push(spawnManaged('org.gnome.Shell.Notifications', 'gjs', [PROGRAMS.gnome[2]], { env }));
    await waitForBusName(desk.busAddress, 'org.freedesktop.Notifications', 15_000);
    // A session that starts as root greets with a banner of its own ("Logged in as a
    // privileged user"); it goes before the test begins.
    await evaluate('Main.messageTray.getSources().forEach((s) => s.destroy()); true');
    await until('an empty message tray', 10_000, () => evaluate('Main.messageTray._notificationState === 0 && Main.messageTray._notificationQueue.length === 0'), 200);
    const TRAY = `(() => {
      const t = Main.messageTray, n = t._notification;
      return { state: t._notificationState, updating: t._updatingState, busy: t._busy, blocked: t._bannerBlocked, fullscreen: Main.layoutManager.primaryMonitor.inFullscreen, summary: n ? n.title : null, body: n ? n.bannerBodyText : null,
        queued: t._notificationQueue.map((q) => q.title),
        box: n ? [...t._bannerBin.get_transformed_position(), ...t._bannerBin.get_transformed_size()] : null };
    })()`;
    const tray = () => evaluate(TRAY);
    const WINDOWS = 'global.display.list_all_windows().map((w) => [w.get_title(), w.get_pid(), w.get_client_type() === 0])';
    const common = {
      evaluate,
      // SHOWN (2): the banner has slid in and stays.
      async banner() {
        const t = await tray();
        return t.state === 2 && t.summary !== null ? t : null;
      },
      describe: async () => `gnome-shell message tray: ${JSON.stringify(await tray())}\nwindows (title, pid, Wayland): ${JSON.stringify(await evaluate(WINDOWS))}\ngnome-shell's last lines:\n${shell.lines.slice(-8).map((l) => `  ${l.line}`).join('\n')}`,
      stop,
    };
    if (!wayland) {
      return {
        name: 'gnome',
        ...x11Focus(desk.display),
        ...common,
        // A real pointer click in the middle of the banner.
        async click() {
          const { box: [bx, by, bw, bh] } = await this.banner();
          await xOf(desk.display).click(bx + bw / 2, by + bh / 2);
        },
      };
    }
    // The compositor's own Xwayland, for X11 programs of the session.
    const xDisplay = await until('Xwayland', 15_000, () => evaluate('imports.gi.GLib.getenv("DISPLAY")').then((d) => (d && d !== desk.display ? d : null)), 200);
    const xauth = fs.readdirSync(dirs.runtime).find((f) => f.startsWith('.mutter-Xwaylandauth'));
    const xEnv = xauth ? { XAUTHORITY: path.join(dirs.runtime, xauth) } : {};
    return {
      name: 'gnome-wayland',
      ...common,
      otherDisplay: xDisplay,
      otherEnv: xEnv,
      // A program of the Wayland session: the compositor's socket and its Xwayland, no platform
      // chosen, so Qt decides.
      hostEnv: {
        WAYLAND_DISPLAY: path.join(dirs.runtime, 'wayland-0'),
        DISPLAY: xDisplay,
        ...xEnv,
        XDG_SESSION_TYPE: 'wayland',
        XDG_CURRENT_DESKTOP: 'GNOME',
        QT_QPA_PLATFORM: undefined,
      },
      // The banner's click handler: the pointer of the test's X server does not reach into the
      // nested compositor's banner.
      click: () => evaluate('Main.messageTray._notification.activate(); true'),
      // The window as the compositor manages it, which can come a moment after Xwayland has it.
      focus: (title) => until(`the compositor's window ${title}`, 10_000, () => evaluate(`(() => { const w = global.display.list_all_windows().find((w) => w.get_title() === ${JSON.stringify(title)}); if (!w) return false; w.activate(global.get_current_time()); return true; })()`), 200),
      async minimise(title) {
        const ours = `global.display.list_all_windows().filter((w) => w.get_title() === ${JSON.stringify(title)})`;
        await evaluate(`${ours}.forEach((w) => w.minimize()); true`);
        await until(`${title} to be minimised`, 10_000, () => evaluate(`${ours}.some((w) => w.minimized)`), 100);
      },
      focused: () => evaluate('(() => { const w = global.display.focus_window; return w ? { title: w.get_title(), pid: w.get_pid(), wayland: w.get_client_type() === 0 } : null; })()'),
    };
  } catch (err) {
    await stop();
    throw err;
  }
}

// KWin on X11 and plasmashell with the two daemons it refuses to start without, as a Plasma
// session's start-up would have them running.
async function startPlasma(desk) {
  const dirs = await tempRoot('plasma');
  const env = peerEnv(desk, dirs, { XDG_CURRENT_DESKTOP: 'KDE', KDE_FULL_SESSION: 'true', KDE_SESSION_VERSION: '5', XDG_SESSION_TYPE: 'x11', QT_QPA_PLATFORM: 'xcb' });
  const xs = xOf(desk.display);
  const procs = [];
  const stop = async () => {
    for (const p of procs.reverse()) await p.stop();
    await fsp.rm(dirs.root, { recursive: true, force: true });
  };
  try {
    procs.push(spawnManaged('kwin_x11', 'kwin_x11', ['--replace'], { env }));
    await waitForWindowManager(xs, 30_000);
    procs.push(spawnManaged('kactivitymanagerd', PROGRAMS.plasma[2], [], { env }));
    procs.push(spawnManaged('kglobalaccel5', 'kglobalaccel5', [], { env }));
    await waitForBusName(desk.busAddress, 'org.kde.ActivityManager', 15_000);
    procs.push(spawnManaged('plasmashell', 'plasmashell', [], { env }));
    await waitForBusName(desk.busAddress, 'org.freedesktop.Notifications', 60_000);
    // Toast pop-ups are plasmashell's windows of the notification type; plasmashell draws
    // their texts itself.
    const popups = async () => {
      const out = [];
      for (const w of await xs.shownWindowsOfClass('plasmashell')) {
        const type = await xs.x('xprop', ['-id', String(w.id), '_NET_WM_WINDOW_TYPE']).catch(() => '');
        if (/_NET_WM_WINDOW_TYPE_NOTIFICATION/.test(type)) out.push(w);
      }
      return out;
    };
    return {
      name: 'plasma',
      ...x11Focus(desk.display),
      async banner() {
        const shown = await popups();
        return shown.length > 0 ? { window: shown[0], windows: shown.length } : null;
      },
      // plasmashell maps a session's first pop-up above its place and moves it down a moment
      // later (some 200 ms here, longer on a loaded machine): a user clicks it where it stays.
      async click() {
        const where = (w) => (w ? `${w.x},${w.y},${w.width},${w.height}` : null);
        let w = (await popups())[0];
        let since = Date.now();
        const settled = await until('the pop-up to stay in one place', 10_000, async () => {
          const now = (await popups())[0];
          if (where(now) !== where(w)) [w, since] = [now, Date.now()];
          return w && Date.now() - since >= 600 ? w : null;
        }, 100);
        await xs.click(settled.x + settled.width / 2, settled.y + settled.height / 2);
        return { at: where(settled) };
      },
      describe: async () => `plasmashell: toast pop-ups ${JSON.stringify(await popups())}`,
      stop,
    };
  } catch (err) {
    await stop();
    throw err;
  }
}

const STARTERS = { dunst: startDunst, xfce: startXfce, gnome: startGnome, 'gnome-wayland': (desk) => startGnome(desk, { wayland: true }), plasma: startPlasma };

export async function startPeer(peer, desk) {
  const missing = missingPrograms(peer);
  if (missing.length > 0) throw new Error(`${peer}: ${missing.join(', ')} missing (install the packages scripts/lib.sh lists)`);
  const started = Date.now();
  const handle = await STARTERS[peer](desk);
  handle.startMs = Date.now() - started;
  return handle;
}

export { delay };
