// Desktop end-to-end harness: a private X server, D-Bus session, keyring and demo back end,
// and the real host driven over Qt WebEngine's DevTools port with puppeteer-core.
//
// Every helper owns its processes as a process group (spawned detached) and stops the whole
// group: Qt WebEngine's renderer processes and anything a daemon starts go with it.
// Every stop is idempotent; every wait is bounded. A process-exit hook kills whatever is
// still running if a test file dies before its teardown.
import { spawn, execFile } from 'node:child_process';
import { EventEmitter } from 'node:events';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, afterEach, before, describe } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';

export const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
export const DEMO_BACKEND = path.join(REPO_ROOT, 'tools', 'demo-backend', 'server.mjs');
export const APP_ORIGIN = 'quenmar://localhost';

export function hostBinary() {
  return process.env.QUENMAR_BIN ? path.resolve(process.env.QUENMAR_BIN) : path.join(REPO_ROOT, 'build', 'quenmar');
}

export function hostAvailable(bin = hostBinary()) {
  try {
    fs.accessSync(bin, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------------------
// Process groups

const live = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
    return true;
  } catch {
    return false;
  }
}

function killAllNow() {
  for (const p of live) killGroup(p.pid, 'SIGKILL');
  live.clear();
}

process.on('exit', killAllNow);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    killAllNow();
    process.kill(process.pid, signal);
  });
}

function tail(lines, n = 40) {
  return lines.slice(-n).map((l) => `  [${l.stream}] ${l.line}`).join('\n') || '  (no output)';
}

function nonGlobal(re) {
  return re.global || re.sticky ? new RegExp(re.source, re.flags.replace(/[gy]/g, '')) : re;
}

class ManagedProcess extends EventEmitter {
  constructor(name, cmd, args, { env = process.env, cwd, stdin = 'ignore', extraFds = [] } = {}) {
    super();
    this.name = name;
    this.lines = []; // { stream, line } in arrival order
    this.exit = null; // { code, signal, error? }
    this.proc = spawn(cmd, args, { env, cwd, stdio: [stdin, 'pipe', 'pipe', ...extraFds], detached: true });
    this.pid = this.proc.pid;
    if (this.pid) live.add(this);
    for (const stream of ['stdout', 'stderr']) {
      readline.createInterface({ input: this.proc[stream], crlfDelay: Infinity }).on('line', (line) => {
        const entry = { stream, line };
        this.lines.push(entry);
        this.emit('line', entry);
      });
    }
    this.exited = new Promise((resolve) => {
      const done = (exit) => {
        if (this.exit) return;
        this.exit = exit;
        this.emit('exit', exit);
        resolve(exit);
      };
      this.proc.on('exit', (code, signal) => done({ code, signal }));
      this.proc.on('error', (error) => done({ code: null, signal: null, error }));
    });
  }

  stream(name) {
    return this.lines.filter((l) => l.stream === name).map((l) => l.line);
  }

  describeExit() {
    const e = this.exit;
    if (!e) return 'still running';
    if (e.error) return `failed to start: ${e.error.message}`;
    return e.signal ? `killed by ${e.signal}` : `exited with code ${e.code}`;
  }

  failure(message) {
    return new Error(`${this.name}: ${message}\nlast output:\n${tail(this.lines)}`);
  }

  // Resolves with the first line (from `since` on) matching re; rejects on timeout, or
  // shortly after the process exits without printing it.
  waitForLine(re, timeout = 15_000, { since = 0, streams = ['stdout', 'stderr'] } = {}) {
    const rx = nonGlobal(re);
    const wanted = (l) => streams.includes(l.stream) && rx.test(l.line);
    const seen = this.lines.slice(since).find(wanted);
    if (seen) return Promise.resolve(seen.line);
    return new Promise((resolve, reject) => {
      let exitTimer;
      const cleanup = () => {
        clearTimeout(timer);
        clearTimeout(exitTimer);
        this.off('line', onLine);
        this.off('exit', onExit);
      };
      const onLine = (l) => {
        if (wanted(l)) {
          cleanup();
          resolve(l.line);
        }
      };
      // Output can trail the exit event by a moment.
      const onExit = () => {
        exitTimer = setTimeout(() => {
          cleanup();
          reject(this.failure(`${this.describeExit()} before printing a line matching ${re}`));
        }, 300);
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(this.failure(`no line matching ${re} within ${timeout} ms`));
      }, timeout);
      this.on('line', onLine);
      if (this.exit) onExit();
      else this.on('exit', onExit);
    });
  }

  // Resolves with the exit code, or the signal name if the process was killed by one.
  async waitForExit(timeout = 15_000) {
    // The timer goes with the wait: left running, it would hold the test file open to its end.
    let timer;
    const timedOut = new Promise((resolve) => {
      timer = setTimeout(() => resolve(null), timeout);
    });
    const exit = await Promise.race([this.exited, timedOut]);
    clearTimeout(timer);
    if (!exit) throw this.failure(`still running after ${timeout} ms`);
    if (exit.error) throw this.failure(this.describeExit());
    return exit.signal ?? exit.code;
  }

  // SIGTERM to the group, SIGKILL after `timeout`, then SIGKILL for any member left behind.
  stop({ signal = 'SIGTERM', timeout = 5_000 } = {}) {
    this.stopping ??= (async () => {
      if (this.pid) {
        if (!this.exit) {
          killGroup(this.pid, signal);
          await Promise.race([this.exited, delay(timeout)]);
        }
        killGroup(this.pid, 'SIGKILL');
        await Promise.race([this.exited, delay(2_000)]);
      }
      live.delete(this);
      return this.exit;
    })();
    return this.stopping;
  }
}

// Exported for tests that need a daemon of their own (a fake notification server, ...).
export function spawnManaged(name, cmd, args, options) {
  return new ManagedProcess(name, cmd, args, options);
}

// ---------------------------------------------------------------------------------------
// Small utilities

export async function freePort(host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, host, () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function makeTempDir(prefix) {
  return fsp.mkdtemp(path.join(os.tmpdir(), `${prefix}-`));
}

async function removeDir(dir) {
  if (dir) await fsp.rm(dir, { recursive: true, force: true, maxRetries: 3 }).catch(() => {});
}

function run(cmd, args, { env, timeout = 10_000, input } = {}) {
  return new Promise((resolve) => {
    const child = execFile(cmd, args, { env, timeout, killSignal: 'SIGKILL' }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr, error });
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

export async function until(what, timeout, probe, interval = 100) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await delay(interval);
  }
}

// A child process environment without anything that would leak this machine's session
// (display, bus, user directories) into a test.
function isolatedBaseEnv() {
  const env = { ...process.env };
  for (const key of Object.keys(env)) {
    if (/^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_SESSION_BUS_ADDRESS|GNOME_KEYRING_\w+|XDG_\w+|QTWEBENGINE_\w+|QT_QPA_\w+|SESSION_MANAGER)$/.test(key)) {
      delete env[key];
    }
  }
  env.LANG ??= 'C.UTF-8';
  return env;
}

async function userDirs(root) {
  const dirs = {
    home: path.join(root, 'home'),
    dataHome: path.join(root, 'data'),
    configHome: path.join(root, 'config'),
    cacheHome: path.join(root, 'cache'),
    runtimeDir: path.join(root, 'runtime'),
    tmpDir: path.join(root, 'tmp'),
  };
  for (const dir of Object.values(dirs)) await fsp.mkdir(dir, { recursive: true });
  await fsp.chmod(dirs.runtimeDir, 0o700);
  return dirs;
}

function userDirsEnv(d) {
  return {
    HOME: d.home,
    XDG_DATA_HOME: d.dataHome,
    XDG_CONFIG_HOME: d.configHome,
    XDG_CACHE_HOME: d.cacheHome,
    XDG_RUNTIME_DIR: d.runtimeDir,
    TMPDIR: d.tmpDir,
  };
}

// ---------------------------------------------------------------------------------------
// Xvfb

function displayInUse(n) {
  return fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`);
}

export async function startXvfb({ screen = '1920x1080x24', timeout = 10_000 } = {}) {
  const base = 100 + Math.floor(Math.random() * 800);
  let lastError;
  for (let attempt = 0, n = base; attempt < 10; attempt++, n++) {
    while (displayInUse(n)) n++;
    // -displayfd: Xvfb writes the display number there once it accepts connections.
    const xvfb = spawnManaged(`Xvfb :${n}`, 'Xvfb', [`:${n}`, '-screen', '0', screen, '-nolisten', 'tcp', '-noreset', '-displayfd', '3'], {
      env: isolatedBaseEnv(),
      extraFds: ['pipe'],
    });
    const ready = await new Promise((resolve) => {
      let buf = '';
      const timer = setTimeout(() => resolve({ error: xvfb.failure(`not ready within ${timeout} ms`) }), timeout);
      xvfb.proc.stdio[3].setEncoding('utf8').on('data', (d) => {
        buf += d;
        if (buf.includes('\n')) {
          clearTimeout(timer);
          resolve({ display: `:${buf.trim()}` });
        }
      });
      xvfb.exited.then(() => {
        clearTimeout(timer);
        setTimeout(() => resolve({ error: xvfb.failure(xvfb.describeExit()), retry: true }), 100);
      });
    });
    if (ready.display) {
      return { display: ready.display, proc: xvfb, stop: () => xvfb.stop() };
    }
    await xvfb.stop();
    lastError = ready.error;
    if (!ready.retry) break; // a hang is not a lost race for the display number
  }
  throw lastError;
}

// ---------------------------------------------------------------------------------------
// D-Bus session

// A session bus of our own with no service activation: nothing on it that a test did not
// start (no keyring or notification daemon pulled in behind the test's back).
function busConfig(socketDir) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=${socketDir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

export async function startDbusSession({ timeout = 10_000 } = {}) {
  const root = await makeTempDir('quenmar-dbus');
  const config = path.join(root, 'session.conf');
  await fsp.writeFile(config, busConfig(root));
  const daemon = spawnManaged('dbus-daemon', 'dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'], {
    env: { ...isolatedBaseEnv(), HOME: root },
  });
  const stop = async () => {
    await daemon.stop();
    await removeDir(root);
  };
  try {
    const address = await daemon.waitForLine(/^unix:/, timeout, { streams: ['stdout'] });
    return { address, env: { DBUS_SESSION_BUS_ADDRESS: address }, proc: daemon, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

export async function busNameHasOwner(address, name, { timeout = 5_000 } = {}) {
  const r = await run('dbus-send', [
    `--bus=${address}`, '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.NameHasOwner', `string:${name}`,
  ], { timeout });
  if (r.code !== 0) throw new Error(`dbus-send NameHasOwner failed: ${r.stderr.trim()}`);
  return /boolean true/.test(r.stdout);
}

export async function waitForBusName(address, name, timeout = 10_000) {
  await until(`${name} on the bus`, timeout, () => busNameHasOwner(address, name));
}

// ---------------------------------------------------------------------------------------
// Secret Service (gnome-keyring)

// env must carry DBUS_SESSION_BUS_ADDRESS. The daemon runs in the foreground so that it is
// our child and stops with its group; otherwise this is the documented unlock-then-start pair.
export async function startKeyring(env, { password = 'PW', timeout = 15_000 } = {}) {
  const address = env?.DBUS_SESSION_BUS_ADDRESS;
  if (!address) throw new Error('startKeyring: env.DBUS_SESSION_BUS_ADDRESS is required');
  const root = await makeTempDir('quenmar-keyring');
  const dirs = await userDirs(root);
  const keyringEnv = { ...isolatedBaseEnv(), ...userDirsEnv(dirs), ...env };
  const daemon = spawnManaged('gnome-keyring-daemon', 'gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: keyringEnv,
    stdin: 'pipe',
  });
  daemon.proc.stdin.end(password);
  const stop = async () => {
    await daemon.stop();
    await removeDir(root);
  };
  try {
    await Promise.race([
      waitForBusName(address, 'org.freedesktop.secrets', timeout),
      daemon.exited.then(() => { throw daemon.failure(daemon.describeExit()); }),
    ]);
    const start = await run('gnome-keyring-daemon', ['--start', '--components=secrets'], { env: keyringEnv, timeout });
    if (start.code !== 0) throw daemon.failure(`gnome-keyring-daemon --start failed (${start.code}): ${start.stderr.trim()}`);
    return { stop, home: dirs.home, dataHome: dirs.dataHome, proc: daemon };
  } catch (err) {
    await stop();
    throw err;
  }
}

// ---------------------------------------------------------------------------------------
// Demo back end

// port 0 (the default) lets the back end pick a free port and report it.
export async function startDemoBackend({ port = 0, host = '127.0.0.1', timeout = 10_000 } = {}) {
  const backend = spawnManaged('demo-backend', process.execPath, [DEMO_BACKEND, '--port', String(port), '--host', host], {
    env: isolatedBaseEnv(),
    cwd: REPO_ROOT,
  });
  try {
    const line = await backend.waitForLine(/^demo-backend listening on http:\/\/\S+$/, timeout, { streams: ['stdout'] });
    const origin = line.slice('demo-backend listening on '.length);
    return { origin, port: Number(new URL(origin).port), proc: backend, stop: () => backend.stop() };
  } catch (err) {
    await backend.stop();
    throw err;
  }
}

// ---------------------------------------------------------------------------------------
// The host

let puppeteerModule;
async function loadPuppeteer() {
  try {
    puppeteerModule ??= (await import('puppeteer-core')).default;
    return puppeteerModule;
  } catch (err) {
    throw new Error(`puppeteer-core is not installed: run "npm ci" in tests/ (${err.message})`);
  }
}

async function devToolsAnswers(port) {
  try {
    const res = await fetch(`http://127.0.0.1:${port}/json/version`, { signal: AbortSignal.timeout(1_000) });
    return res.ok;
  } catch {
    return false;
  }
}

// env must carry DISPLAY (and DBUS_SESSION_BUS_ADDRESS for anything that uses the bus);
// it is applied last, so a test can override any default here.
// dataHome / configHome: pass the same directories to a second launch to see what the
// first one stored; directories passed in are left in place, the rest is removed on stop.
// connect: false skips the DevTools connection (for runs that never show a page).
// bin / pageOrigin: another program on the same engine, and the origin of the page to attach to.
export async function launchHost({
  env = {},
  dataHome,
  configHome,
  args = [],
  connect = true,
  bin = hostBinary(),
  pageOrigin = APP_ORIGIN,
  timeout = 45_000,
} = {}) {
  if (!hostAvailable(bin)) {
    throw new Error(`host binary not found or not executable: ${bin} (build it, or set QUENMAR_BIN)`);
  }
  if (!env.DISPLAY) throw new Error('launchHost: env.DISPLAY is required (use startXvfb)');

  const root = await makeTempDir('quenmar-host');
  const dirs = await userDirs(root);
  if (dataHome) dirs.dataHome = dataHome;
  if (configHome) dirs.configHome = configHome;
  const debugPort = await freePort();
  const hostEnv = {
    ...isolatedBaseEnv(),
    ...userDirsEnv(dirs),
    QT_QPA_PLATFORM: 'xcb',
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    ...env,
  };

  const proc = spawnManaged(`host ${path.basename(bin)}`, bin, args, { env: hostEnv, cwd: dirs.home });
  const logs = {
    get stdout() { return proc.stream('stdout'); },
    get stderr() { return proc.stream('stderr'); },
    get all() { return proc.lines.map((l) => l.line); },
    console: [], // the page's console messages and uncaught errors, once connected
  };

  let browser;
  let page;
  let stopping;
  const stop = () => {
    stopping ??= (async () => {
      if (browser) await Promise.race([browser.disconnect(), delay(2_000)]).catch(() => {});
      const exit = await proc.stop();
      await removeDir(root);
      return exit;
    })();
    return stopping;
  };

  const host = {
    proc,
    logs,
    debugPort,
    browserURL: `http://127.0.0.1:${debugPort}`,
    env: hostEnv,
    paths: dirs,
    // Matches stdout and stderr lines; `since` skips the first N lines (see logs.all.length).
    waitForLog: (re, ms = 15_000, opts) => proc.waitForLine(re, ms, opts),
    waitForExit: (ms = 15_000) => proc.waitForExit(ms),
    stop,
    browser: null,
    page: null,
  };
  if (!connect) return host;

  try {
    const puppeteer = await loadPuppeteer();
    const deadline = Date.now() + timeout;
    await until('the DevTools port', timeout, async () => {
      if (proc.exit) throw proc.failure(`${proc.describeExit()} before the DevTools port answered`);
      return devToolsAnswers(debugPort);
    }, 200);
    browser = await puppeteer.connect({
      browserURL: host.browserURL,
      defaultViewport: null, // otherwise puppeteer emulates 800x600 and hides the real window size
      protocolTimeout: 30_000,
    });
    const target = await browser.waitForTarget(
      (t) => t.type() === 'page' && t.url().startsWith(`${pageOrigin}/`),
      { timeout: Math.max(1_000, deadline - Date.now()) },
    ).catch((err) => {
      const urls = browser.targets().map((t) => `${t.type()} ${t.url()}`).join(', ');
      throw proc.failure(`no page target on ${pageOrigin}/ (targets: ${urls || 'none'}): ${err.message}`);
    });
    page = await target.page();
    page.on('console', (msg) => logs.console.push(`${msg.type()}: ${msg.text()}`));
    page.on('pageerror', (err) => logs.console.push(`pageerror: ${err.message}`));
    host.browser = browser;
    host.page = page;
    return host;
  } catch (err) {
    await stop();
    throw err;
  }
}

// ---------------------------------------------------------------------------------------
// node:test fixture

// Defines a suite with one X server, D-Bus session, keyring and demo back end for the whole
// file; fn(desk) declares the tests. Hosts started with desk.launchHost() are stopped after
// each test; everything else in `after`.
//   withDesktop((desk) => {
//     test('starts', { timeout: 60_000 }, async () => {
//       const host = await desk.launchHost();
//       await host.waitForLog(/启动成功/);
//     });
//   });
// backendPort: the port the host under test expects its back end on (0 = any free port).
// screen: the X server's screen, as Xvfb's -screen takes it.
export function withDesktop(fn, { name = 'desktop', backendPort = 8787, keyring = true, setupTimeout = 60_000, screen } = {}) {
  const state = { xvfb: null, bus: null, keyring: null, backend: null };
  const hosts = new Set();

  const stopHosts = async () => {
    const all = [...hosts];
    hosts.clear();
    await Promise.all(all.map((h) => h.stop()));
  };

  const desk = {
    get display() { return state.xvfb?.display; },
    get busAddress() { return state.bus?.address; },
    get backend() { return state.backend; },
    get origin() { return state.backend?.origin; },
    get env() {
      return { DISPLAY: state.xvfb?.display, DBUS_SESSION_BUS_ADDRESS: state.bus?.address };
    },
    async launchHost(options = {}) {
      const host = await launchHost({ ...options, env: { ...desk.env, ...options.env } });
      hosts.add(host);
      return host;
    },
  };

  describe(name, () => {
    before(async () => {
      state.xvfb = await startXvfb(screen ? { screen } : undefined);
      state.bus = await startDbusSession();
      if (keyring) state.keyring = await startKeyring(state.bus.env);
      state.backend = await startDemoBackend({ port: backendPort });
    }, { timeout: setupTimeout });

    afterEach(stopHosts, { timeout: 30_000 });

    after(async () => {
      await stopHosts();
      for (const key of ['backend', 'keyring', 'bus', 'xvfb']) {
        await state[key]?.stop();
        state[key] = null;
      }
    }, { timeout: 30_000 });

    fn(desk);
  });
}
