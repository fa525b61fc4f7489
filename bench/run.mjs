// Start-up, idle memory and the bridge of the host, next to the same built page opened by
// Chromium in app mode and next to the engine's floor (the same host build showing an empty
// page). Prints figures only: no thresholds, no verdict.
//   node bench/run.mjs [--runs N]
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import {
  APP_ORIGIN,
  REPO_ROOT,
  freePort,
  hostAvailable,
  hostBinary,
  launchHost,
  spawnManaged,
  startDbusSession,
  startDemoBackend,
  startKeyring,
  startXvfb,
} from '../tests/desktop/harness.mjs';
import { backendToken, hostCall } from '../tests/desktop/bridge.mjs';
import { serveWithStandin } from './standin-server.mjs';
// The back end origin compiled into the page and the host; the demo back end listens there.
import { BACKEND_PORT, BUILT_ORIGIN } from './backend-port.mjs';
import { mean, median, percentile } from './stats.mjs';

const CHROMIUM = '/usr/bin/chromium';
const DIST = path.join(REPO_ROOT, 'web', 'dist');
const QR = 'img[alt="登录二维码"]';
const SHELL = '[data-testid="main-layout"]';
const LAUNCH_TIMEOUT_MS = 45_000; // spawn to the figure's paint
const IDLE_MS = 5_000; // after the paint, before memory is read
const CALLS = 2_000;
const WARMUP_CALLS = 100;
const CALL_TIMEOUT_MS = 5_000;
const CHUNK = 250; // calls per page.evaluate, to stay well inside the DevTools call timeout
const FIRST_ID = 1e9; // far above the ids the page's own bridge hands out
const BENCH_EVENT = 'quenmar-bench-event';
const BENCH_HANDLER = 1e9; // the page's own handler ids are small

// ---------------------------------------------------------------------------------------
// Arguments

function usage(message) {
  if (message) console.error(`run.mjs: ${message}`);
  console.error('usage: node bench/run.mjs [--runs N] [--beside OTHER_HOST_BINARY]');
  process.exit(2);
}

function parseArgs(argv) {
  let runs = 5;
  let beside = null;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    let value;
    if (a === '--beside') {
      beside = path.resolve(argv[++i] ?? usage('--beside needs a host binary'));
      try {
        fs.accessSync(beside, fs.constants.X_OK);
      } catch {
        usage(`--beside: not an executable: ${beside}`);
      }
      continue;
    }
    if (a === '--runs') value = argv[++i];
    else if (a.startsWith('--runs=')) value = a.slice('--runs='.length);
    else if (a === '-h' || a === '--help') usage();
    else usage(`unknown argument ${a}`);
    if (!/^\d+$/.test(value ?? '') || Number(value) < 1) usage('--runs needs a positive integer');
    runs = Number(value);
  }
  return { runs, beside };
}

// ---------------------------------------------------------------------------------------
// Temp directories, removed on every way out (signals included: the harness re-raises them)

const tempRoots = new Set();

function removeTempRootsNow() {
  for (const dir of tempRoots) fs.rmSync(dir, { recursive: true, force: true });
  tempRoots.clear();
}
process.on('exit', removeTempRootsNow);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.once(signal, removeTempRootsNow);

// The same layout and variables the harness gives a launched host.
async function freshUserDirs(prefix) {
  const root = await fsp.mkdtemp(path.join(os.tmpdir(), `${prefix}-`));
  tempRoots.add(root);
  const d = {
    root,
    home: path.join(root, 'home'),
    dataHome: path.join(root, 'data'),
    configHome: path.join(root, 'config'),
    cacheHome: path.join(root, 'cache'),
    runtimeDir: path.join(root, 'runtime'),
    tmpDir: path.join(root, 'tmp'),
  };
  for (const [key, dir] of Object.entries(d)) if (key !== 'root') await fsp.mkdir(dir, { recursive: true });
  await fsp.chmod(d.runtimeDir, 0o700);
  d.env = {
    HOME: d.home,
    XDG_DATA_HOME: d.dataHome,
    XDG_CONFIG_HOME: d.configHome,
    XDG_CACHE_HOME: d.cacheHome,
    XDG_RUNTIME_DIR: d.runtimeDir,
    TMPDIR: d.tmpDir,
  };
  d.remove = async () => {
    tempRoots.delete(root);
    await fsp.rm(root, { recursive: true, force: true, maxRetries: 3 }).catch(() => {});
  };
  return d;
}

// Nothing of this machine's session (display, bus, user directories) reaches a child.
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

// ---------------------------------------------------------------------------------------
// Process tree and memory

function readProcTable() {
  const table = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: fields resume after the last ')'.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.push({ pid: Number(name), state: fields[0], ppid: Number(fields[1]) });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function processTree(rootPid) {
  const table = readProcTable();
  const children = new Map();
  for (const p of table) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const tree = [];
  const root = table.find((p) => p.pid === rootPid);
  const queue = root ? [root] : [];
  while (queue.length) {
    const p = queue.shift();
    if (p.state === 'Z') continue;
    tree.push(p.pid);
    queue.push(...(children.get(p.pid) ?? []));
  }
  return tree;
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0; // exited between listing and reading
  }
}

// The physical pages the processes map, each counted once however many of them map it: the
// tree's memory as if nothing else ran. PSS also splits a library's pages with processes
// outside the tree (another program on the same engine or browser), which moves it by tens of
// MiB on a busy machine. Needs the page frame numbers of /proc/<pid>/pagemap (root); null
// without them.
function uniquePagesMiB(pids) {
  const frames = new Set();
  const entry = Buffer.alloc(8 * 4096);
  for (const pid of pids) {
    let smaps;
    let fd;
    try {
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
      fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue; // exited meanwhile
    }
    try {
      let range = null;
      for (const line of smaps.split('\n')) {
        const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (head) {
          range = [parseInt(head[1], 16) / 4096, parseInt(head[2], 16) / 4096];
          continue;
        }
        if (!range || !line.startsWith('Rss:') || /^Rss:\s+0 kB/.test(line)) continue;
        for (let page = range[0]; page < range[1]; page += 4096) {
          const count = Math.min(4096, range[1] - page);
          const n = fs.readSync(fd, entry, 0, count * 8, page * 8) / 8;
          for (let i = 0; i < n; i++) {
            const v = entry.readBigUInt64LE(i * 8);
            if (!(v >> 63n)) continue; // not present
            const frame = v & ((1n << 55n) - 1n);
            if (frame === 0n) return null; // frame numbers hidden: not root
            frames.add(frame);
          }
        }
      }
    } catch {
      // exited meanwhile
    } finally {
      fs.closeSync(fd);
    }
  }
  return (frames.size * 4) / 1024;
}

function treePss(rootPid) {
  const pids = processTree(rootPid);
  if (!pids.length) throw new Error(`process ${rootPid} is gone`);
  const kib = pids.reduce((sum, pid) => sum + pssKiB(pid), 0);
  return { mib: kib / 1024, uniqueMiB: uniquePagesMiB(pids), processes: pids.length };
}

// ---------------------------------------------------------------------------------------
// DevTools

let puppeteer;
async function loadPuppeteer() {
  if (puppeteer) return puppeteer;
  const require = createRequire(path.join(REPO_ROOT, 'tests', 'package.json'));
  let entry;
  try {
    entry = require.resolve('puppeteer-core');
  } catch (err) {
    throw new Error(`puppeteer-core is not installed: run "npm ci" in tests/ (${err.message})`);
  }
  const mod = await import(pathToFileURL(entry).href);
  puppeteer = mod.default ?? mod;
  return puppeteer;
}

async function getJson(url) {
  try {
    const res = await fetch(url, { signal: AbortSignal.timeout(1_000) });
    return res.ok ? await res.json() : null;
  } catch {
    return null;
  }
}

function remaining(deadline, what) {
  const left = deadline - Date.now();
  if (left <= 0) throw new Error(`timed out waiting for ${what}`);
  return left;
}

// Runs in the page. Wall-clock times (epoch ms) of the first contentful paint and of the
// marker's paint, or null while either is still to come:
// - QR: the largest-contentful-paint entry of the QR image (the paint's own time, kept by
//   the page, so it is read after the fact); `frame` when the image never became one.
// - SHELL: the frame after the element was inserted (a rAF, then a task after that frame),
//   seen by an observer this probe installs on its first call in the document; the shell
//   appears long after the document does, so the observer is there first.
// - none: the first contentful paint itself.
function paintProbe({ prefix, marker, qr }) {
  if (!location.href.startsWith(prefix)) return null;
  const epoch = (t) => performance.timeOrigin + t;
  const fcpEntry = performance.getEntriesByName('first-contentful-paint')[0];
  const fcp = fcpEntry ? epoch(fcpEntry.startTime) : null;
  if (!marker) return fcp === null ? null : { fcp, at: fcp, how: 'fcp' };
  if (!window.__benchPaint) {
    const w = { lcp: [], element: null, insertedAt: null, frameAt: null, late: document.querySelector(marker) !== null };
    window.__benchPaint = w;
    new PerformanceObserver((list) => w.lcp.push(...list.getEntries())).observe({ type: 'largest-contentful-paint', buffered: true });
    const check = () => {
      if (w.element) return;
      const el = document.querySelector(marker);
      if (!el) return;
      w.element = el;
      w.insertedAt = epoch(performance.now());
      requestAnimationFrame(() => setTimeout(() => { w.frameAt = epoch(performance.now()); }, 0));
    };
    new MutationObserver(check).observe(document, { childList: true, subtree: true });
    check();
  }
  const w = window.__benchPaint;
  if (fcp === null || !w.element) return null;
  if (marker === qr) {
    const entry = w.lcp.find((e) => e.element === w.element);
    if (entry) return { fcp, at: epoch(entry.renderTime || entry.startTime), how: 'lcp' };
    // An image is an entry once painted; give it a moment before falling back.
    if (w.frameAt === null || epoch(performance.now()) - w.insertedAt < 1_000) return null;
    return { fcp, at: w.frameAt, how: 'frame' };
  }
  if (w.late) return { error: `${marker} was already there when the probe started` };
  return w.frameAt === null ? null : { fcp, at: w.frameAt, how: 'frame' };
}

// Waits until the app page exists (polling the DevTools list is all the browser sees until
// then), connects, and polls the page until the marker (or, without one, the first
// contentful paint) has painted.
async function paintOf(proc, debugPort, urlPrefix, marker, deadline) {
  const isApp = (url) => url.startsWith(urlPrefix);
  for (;;) {
    if (proc.exit) throw proc.failure(`${proc.describeExit()} before the page appeared`);
    const list = await getJson(`http://127.0.0.1:${debugPort}/json/list`);
    if (list?.some((t) => t.type === 'page' && isApp(t.url))) break;
    remaining(deadline, `a page on ${urlPrefix}`);
    await delay(20);
  }
  const pptr = await loadPuppeteer();
  const browser = await pptr.connect({
    browserURL: `http://127.0.0.1:${debugPort}`,
    defaultViewport: null,
    protocolTimeout: 30_000,
  });
  try {
    const target = await browser.waitForTarget((t) => t.type() === 'page' && isApp(t.url()), {
      timeout: remaining(deadline, `the page target on ${urlPrefix}`),
    });
    const page = await target.page();
    for (;;) {
      if (proc.exit) throw proc.failure(`${proc.describeExit()} before the page painted`);
      const r = await page.evaluate(paintProbe, { prefix: urlPrefix, marker, qr: QR }).catch(() => null); // the context goes away while the page navigates
      if (r?.error) throw new Error(r.error);
      if (r) return { browser, page, ...r };
      remaining(deadline, `${marker ?? 'first-contentful-paint'} painted on ${urlPrefix}`);
      await delay(20);
    }
  } catch (err) {
    await browser.disconnect().catch(() => {});
    throw err;
  }
}

// ---------------------------------------------------------------------------------------
// One cold start: spawn, paint, (idle, memory), stop

function hostEnv(desk, dirs, debugPort, extra = {}) {
  return {
    ...isolatedBaseEnv(),
    ...dirs.env,
    QT_QPA_PLATFORM: 'xcb',
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    ...desk.env,
    ...extra,
  };
}

// `seed`: user directories to start from (a stored login), copied so every run starts alike.
// `bin`: another host build than the one measured (--beside).
async function hostCommand(desk, { seed, floor = false, bin = hostBinary() } = {}) {
  const dirs = await freshUserDirs('quenmar-bench-host');
  if (seed) {
    for (const key of ['dataHome', 'configHome']) await fsp.cp(seed[key], dirs[key], { recursive: true });
  }
  const debugPort = await freePort();
  return {
    dirs,
    debugPort,
    urlPrefix: `${APP_ORIGIN}/`,
    cmd: bin,
    args: [],
    env: hostEnv(desk, dirs, debugPort, floor ? { QUENMAR_BENCH_EMPTY_PAGE: '1' } : {}),
  };
}

async function chromiumCommand(desk, origin) {
  const dirs = await freshUserDirs('quenmar-bench-chromium');
  const debugPort = await freePort();
  return {
    dirs,
    debugPort,
    urlPrefix: `${origin}/`,
    cmd: CHROMIUM,
    args: [
      `--app=${origin}/`,
      `--user-data-dir=${path.join(dirs.root, 'profile')}`,
      `--remote-debugging-port=${debugPort}`,
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    env: { ...isolatedBaseEnv(), ...dirs.env, ...desk.env },
  };
}

async function coldStart(name, command, { marker = null, idle = false } = {}) {
  const { dirs, debugPort, urlPrefix, cmd, args, env } = command;
  let proc;
  let browser;
  try {
    const spawnedAt = Date.now();
    proc = spawnManaged(name, cmd, args, { env, cwd: dirs.home });
    const deadline = spawnedAt + LAUNCH_TIMEOUT_MS;
    const paint = await paintOf(proc, debugPort, urlPrefix, marker, deadline);
    browser = paint.browser;
    // The host's DevTools "Browser" field is the app name: its engine is in the user agent
    // (where Chromium itself reports only its major version).
    const agent = await browser.userAgent().catch(() => '');
    const engine = /QtWebEngine\/\S+ Chrome\/\S+/.exec(agent)?.[0];
    const version = engine ?? (await browser.version().catch(() => '?'));
    await browser.disconnect(); // the idle period runs without a DevTools client attached
    browser = null;
    const result = { paintMs: paint.at - spawnedAt, fcpMs: paint.fcp - spawnedAt, how: paint.how, version };
    if (!idle) return result;
    await delay(IDLE_MS);
    if (proc.exit) throw proc.failure(`${proc.describeExit()} while idle`);
    const mem = treePss(proc.pid);
    return { ...result, memMiB: mem.mib, uniqueMiB: mem.uniqueMiB, processes: mem.processes };
  } finally {
    if (browser) await Promise.race([browser.disconnect(), delay(2_000)]).catch(() => {});
    if (proc) await proc.stop();
    await dirs.remove();
  }
}

// User directories holding a stored login: one host start that stores a fresh token and
// quits; its web view's own storage and cache are dropped, so only the login carries over.
async function storedLoginSeed(desk) {
  const dirs = await freshUserDirs('quenmar-bench-seed');
  const host = await launchHost({ env: desk.env, dataHome: dirs.dataHome, configHome: dirs.configHome, timeout: LAUNCH_TIMEOUT_MS });
  try {
    await host.page.waitForSelector(QR, { timeout: 30_000 });
    const set = await hostCall(host.page, 'set_token', { token: await backendToken(BUILT_ORIGIN) });
    if (!set.ok) throw new Error(`set_token: ${JSON.stringify(set)}`);
  } finally {
    await host.stop();
  }
  const webview = (dir) => fs.readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isDirectory() && /^webview/.test(e.name))
    .map((e) => path.join(e.parentPath ?? e.path, e.name));
  for (const d of [...webview(dirs.dataHome), ...webview(dirs.configHome)]) fs.rmSync(d, { recursive: true, force: true });
  return dirs;
}

// ---------------------------------------------------------------------------------------
// The bridge, timed inside the page

// Runs in the page: `count` sequential calls over the bridge's DOM events; returns each
// call's round trip in ms.
function timeInvokes({ count, firstId, timeoutMs }) {
  return new Promise((resolve, reject) => {
    const times = [];
    let id = firstId - 1;
    let sentAt = 0;
    let timer;
    let value;
    const finish = (err) => {
      clearTimeout(timer);
      document.removeEventListener('quenmar-ipc-reply', onReply);
      if (err) reject(err);
      else resolve({ times, value, nextId: id + 1 });
    };
    const send = () => {
      id += 1;
      const detail = JSON.stringify({ id, cmd: 'get_app_version', args: {} });
      timer = setTimeout(() => finish(new Error(`no reply to call ${id} within ${timeoutMs} ms`)), timeoutMs);
      sentAt = performance.now();
      document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail }));
    };
    function onReply(event) {
      const at = performance.now();
      let message;
      try {
        message = JSON.parse(event.detail);
      } catch {
        return;
      }
      if (message?.id !== id) return; // the page's own traffic
      clearTimeout(timer);
      if (message.ok !== true) {
        finish(new Error(`get_app_version failed: ${JSON.stringify(message.error)}`));
        return;
      }
      times.push(at - sentAt);
      value = message.value;
      if (times.length === count) finish();
      else send();
    }
    document.addEventListener('quenmar-ipc-reply', onReply);
    send();
  });
}

// Runs in the page: registers a listener for `event` (handler `handler`), then `count` times
// asks the host to emit it and times the way to the listener: the call up to the host and
// the event down to the page. Each emit's reply is awaited before the next one is sent.
function timeEvents({ count, firstId, timeoutMs, event, handler }) {
  return new Promise((resolve, reject) => {
    const times = [];
    let id = firstId - 1;
    let sentAt = 0;
    let timer;
    let gotEvent = false;
    let gotReply = false;
    let eventId = null;
    const finish = (err) => {
      clearTimeout(timer);
      document.removeEventListener('quenmar-ipc-reply', onReply);
      document.removeEventListener('quenmar-ipc-event', onEvent);
      if (eventId === null) {
        if (err) reject(err);
        else resolve({ times, nextId: id + 1 });
        return;
      }
      const detail = JSON.stringify({ id: ++id, cmd: 'plugin:event|unlisten', args: { event, eventId } });
      document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail }));
      if (err) reject(err);
      else resolve({ times, nextId: id + 1 });
    };
    const call = (cmd, args) => {
      id += 1;
      gotEvent = false;
      gotReply = false;
      const detail = JSON.stringify({ id, cmd, args });
      timer = setTimeout(() => finish(new Error(`no answer to ${cmd} ${id} within ${timeoutMs} ms`)), timeoutMs);
      sentAt = performance.now();
      document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail }));
    };
    const emit = () => call('plugin:event|emit', { event, payload: id + 1 });
    const next = () => {
      clearTimeout(timer);
      if (times.length === count) finish();
      else emit();
    };
    function onEvent(e) {
      const at = performance.now();
      const message = JSON.parse(e.detail);
      if (message.handler !== handler || message.payload !== id) return;
      times.push(at - sentAt);
      gotEvent = true;
      if (gotReply) next();
    }
    function onReply(e) {
      let message;
      try {
        message = JSON.parse(e.detail);
      } catch {
        return;
      }
      if (message?.id !== id) return;
      if (message.ok !== true) {
        finish(new Error(`bridge call ${id} failed: ${JSON.stringify(message.error)}`));
        return;
      }
      if (eventId === null) {
        eventId = message.value;
        next();
        return;
      }
      gotReply = true;
      if (gotEvent) next();
    }
    document.addEventListener('quenmar-ipc-reply', onReply);
    document.addEventListener('quenmar-ipc-event', onEvent);
    call('plugin:event|listen', { event, handler });
  });
}

// Runs in the bridge's own world (where the channel object lives): `count` sequential calls
// straight on the channel, without the page's DOM events; returns each call's round trip in ms.
function channelCallsSource({ count, firstId }) {
  return `window.__quenmarEndpoint.then((endpoint) => new Promise((resolve) => {
    const times = [];
    let sentAt = 0;
    const send = () => {
      const detail = JSON.stringify({ id: ${firstId} + times.length, cmd: 'get_app_version', args: {} });
      sentAt = performance.now();
      endpoint.invoke(detail, () => {
        times.push(performance.now() - sentAt);
        if (times.length === ${count}) resolve(times);
        else send();
      });
    };
    send();
  }))`;
}

// The bridge's world is the main frame's context that is neither the page's nor puppeteer's.
async function bridgeWorld(page) {
  const cdp = await page.createCDPSession();
  const contexts = [];
  cdp.on('Runtime.executionContextCreated', (e) => contexts.push(e.context));
  await cdp.send('Runtime.enable');
  const isBridge = (c) => c.auxData?.isDefault === false && !c.name.includes('puppeteer');
  for (let i = 0; i < 100 && !contexts.some(isBridge); i++) await delay(20);
  const world = contexts.find(isBridge);
  if (!world) throw new Error("the bridge's world was not found among the page's contexts");
  return async ({ count, firstId }) => {
    const r = await cdp.send('Runtime.evaluate', {
      expression: channelCallsSource({ count, firstId }),
      contextId: world.id,
      awaitPromise: true,
      returnByValue: true,
      timeout: CALL_TIMEOUT_MS * count,
    });
    if (r.exceptionDetails) throw new Error(`channel calls: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return { times: r.result.value, nextId: firstId + count };
  };
}

async function bridgeFigures(desk) {
  const host = await launchHost({ env: desk.env, timeout: LAUNCH_TIMEOUT_MS });
  try {
    let nextId = FIRST_ID;
    const batch = async (fn, count, extra = {}) => {
      const r = await host.page.evaluate(fn, { count, firstId: nextId, timeoutMs: CALL_TIMEOUT_MS, ...extra });
      nextId = r.nextId;
      return r;
    };
    const timed = async (fn, extra) => {
      await batch(fn, WARMUP_CALLS, extra);
      const times = [];
      let value;
      while (times.length < CALLS) {
        const r = await batch(fn, Math.min(CHUNK, CALLS - times.length), extra);
        times.push(...r.times);
        value = r.value;
      }
      return { times, value };
    };
    const invoke = await timed(timeInvokes);
    const events = await timed(timeEvents, { event: BENCH_EVENT, handler: BENCH_HANDLER });
    // The floor under the first figure: the same call made where the channel is, without the
    // page's DOM events and their way between the two worlds. Reaching that world takes a
    // DevTools session of its own, which slows every call a little, so the page's calls are
    // timed again beside it, chunk by chunk in turn.
    const onChannel = await bridgeWorld(host.page);
    await onChannel({ count: WARMUP_CALLS, firstId: nextId });
    nextId += WARMUP_CALLS;
    const channel = { times: [] };
    const besideIt = { times: [] };
    while (channel.times.length < CALLS) {
      const count = Math.min(CHUNK, CALLS - channel.times.length);
      const r = await onChannel({ count, firstId: nextId });
      nextId = r.nextId;
      channel.times.push(...r.times);
      besideIt.times.push(...(await batch(timeInvokes, count)).times);
    }
    return { invoke, events, channel, besideIt };
  } finally {
    await host.stop();
  }
}

// ---------------------------------------------------------------------------------------
// Figures

function fmt(x, digits) {
  return typeof x === 'number' && Number.isFinite(x) ? x.toFixed(digits) : '-';
}

// "median [min-max]" over the runs.
function cell(values, digits) {
  const xs = values.filter((x) => typeof x === 'number');
  if (!xs.length) return '-';
  return `${fmt(median(xs), digits)} [${fmt(Math.min(...xs), digits)}-${fmt(Math.max(...xs), digits)}]`;
}

function printTable(header, rows) {
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (c) => c.map((v, i) => (i === 0 ? v.padEnd(widths[i]) : v.padStart(widths[i]))).join('  ').trimEnd();
  console.log(line(header));
  for (const r of rows) console.log(line(r));
}

function log(message) {
  process.stderr.write(`${message}\n`);
}

// ---------------------------------------------------------------------------------------

async function main() {
  const { runs, beside } = parseArgs(process.argv.slice(2));
  if (!hostAvailable()) throw new Error(`host binary not found or not executable: ${hostBinary()} (build it first)`);
  fs.accessSync(CHROMIUM, fs.constants.X_OK);
  await loadPuppeteer();

  const stops = [];
  let failure = null;
  const watchdogMs = runs * (beside ? 7 : 5) * (LAUNCH_TIMEOUT_MS + IDLE_MS + 15_000) + 5 * 60_000;
  const watchdog = setTimeout(() => {
    log(`bench: still running after ${Math.round(watchdogMs / 1000)} s, giving up`);
    process.exit(1); // the harness's exit hook kills every process group still alive
  }, watchdogMs);
  watchdog.unref();

  try {
    const xvfb = await startXvfb();
    stops.push(() => xvfb.stop());
    const bus = await startDbusSession();
    stops.push(() => bus.stop());
    const keyring = await startKeyring(bus.env);
    stops.push(() => keyring.stop());
    const backend = await startDemoBackend({ port: BACKEND_PORT });
    stops.push(() => backend.stop());
    const loginServer = await serveWithStandin(DIST, { token: null });
    stops.push(() => loginServer.close());
    const shellServer = await serveWithStandin(DIST, { token: await backendToken(BUILT_ORIGIN) });
    stops.push(() => shellServer.close());
    const desk = { env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address } };
    const seed = await storedLoginSeed(desk);
    stops.push(() => seed.remove());

    const r = { hostQr: [], chromiumQr: [], floor: [], hostShell: [], chromiumShell: [], besideQr: [], besideShell: [] };
    const show = (x) => `${x.paintMs.toFixed(0)} ms (${x.how}, fcp ${x.fcpMs.toFixed(0)})` +
      (x.memMiB === undefined ? '' : `, ${x.memMiB.toFixed(1)} MiB in ${x.processes} processes`);
    // Alternating, so that drift in the machine's load spreads over all of them.
    for (let i = 1; i <= runs; i++) {
      const steps = [
        ['hostQr', 'host, QR', () => hostCommand(desk), { marker: QR }],
        ['chromiumQr', 'chromium, QR', () => chromiumCommand(desk, loginServer.origin), { marker: QR }],
        ['floor', 'floor', () => hostCommand(desk, { floor: true }), { idle: true }],
        ['hostShell', 'host, shell', () => hostCommand(desk, { seed }), { marker: SHELL, idle: true }],
        ['chromiumShell', 'chromium, shell', () => chromiumCommand(desk, shellServer.origin), { marker: SHELL, idle: true }],
      ];
      if (beside) {
        steps.splice(1, 0, ['besideQr', 'beside, QR', () => hostCommand(desk, { bin: beside }), { marker: QR }]);
        steps.push(['besideShell', 'beside, shell', () => hostCommand(desk, { seed, bin: beside }), { marker: SHELL, idle: true }]);
      }
      for (const [key, label, command, options] of steps) {
        const x = await coldStart(label, await command(), options);
        r[key].push(x);
        log(`run ${i}/${runs} ${label.padEnd(16)} ${show(x)}`);
      }
    }
    log(`bridge: ${WARMUP_CALLS} warm-up + ${CALLS} timed calls, then as many events`);
    // A bridge that does not answer is a finding, not a reason to throw away the figures above.
    let bridge = null;
    try {
      bridge = await bridgeFigures(desk);
    } catch (err) {
      failure = err;
    }

    const of = (xs, key) => xs.map((x) => x[key]);
    const ratio = (a, b) => (a.every((x) => typeof x === 'number') && b.every((x) => typeof x === 'number') ? fmt(median(a) / median(b), 2) : '-');
    console.log(`runs: ${runs}; host ${r.hostQr[0].version}; chromium ${r.chromiumQr[0].version}`);
    console.log('cells: median [min-max] over the runs; floor: the same host build showing an empty page of its origin');
    console.log(`marker timing: QR ${[...new Set([...r.hostQr, ...r.chromiumQr].map((x) => x.how))].join('/')}, shell frame after insertion, floor first contentful paint`);
    console.log('');
    printTable(['figure', 'host', 'chromium --app', 'floor', 'host/chromium'], [
      ['cold start to QR painted, ms', cell(of(r.hostQr, 'paintMs'), 0), cell(of(r.chromiumQr, 'paintMs'), 0), cell(of(r.floor, 'paintMs'), 0),
        ratio(of(r.hostQr, 'paintMs'), of(r.chromiumQr, 'paintMs'))],
      ['cold start to first contentful paint, ms', cell(of(r.hostQr, 'fcpMs'), 0), cell(of(r.chromiumQr, 'fcpMs'), 0), cell(of(r.floor, 'fcpMs'), 0),
        ratio(of(r.hostQr, 'fcpMs'), of(r.chromiumQr, 'fcpMs'))],
      ['start to shell painted, stored login, ms', cell(of(r.hostShell, 'paintMs'), 0), cell(of(r.chromiumShell, 'paintMs'), 0), cell(of(r.floor, 'paintMs'), 0),
        ratio(of(r.hostShell, 'paintMs'), of(r.chromiumShell, 'paintMs'))],
      ['idle PSS 5 s after the shell, MiB', cell(of(r.hostShell, 'memMiB'), 1), cell(of(r.chromiumShell, 'memMiB'), 1), cell(of(r.floor, 'memMiB'), 1),
        ratio(of(r.hostShell, 'memMiB'), of(r.chromiumShell, 'memMiB'))],
      ['the same, each page once (as if alone), MiB', cell(of(r.hostShell, 'uniqueMiB'), 1), cell(of(r.chromiumShell, 'uniqueMiB'), 1), cell(of(r.floor, 'uniqueMiB'), 1),
        ratio(of(r.hostShell, 'uniqueMiB'), of(r.chromiumShell, 'uniqueMiB'))],
      ['processes at idle', cell(of(r.hostShell, 'processes'), 0), cell(of(r.chromiumShell, 'processes'), 0), cell(of(r.floor, 'processes'), 0), ''],
    ]);
    console.log('');
    if (beside) {
      console.log(`beside it, in the same runs: ${beside} (${r.besideQr[0].version})`);
      printTable(['figure', 'host', 'beside', 'beside/host', 'beside/chromium'], [
        ['cold start to QR painted, ms', of(r.hostQr, 'paintMs'), of(r.besideQr, 'paintMs'), of(r.chromiumQr, 'paintMs')],
        ['cold start to first contentful paint, ms', of(r.hostQr, 'fcpMs'), of(r.besideQr, 'fcpMs'), of(r.chromiumQr, 'fcpMs')],
        ['start to shell painted, stored login, ms', of(r.hostShell, 'paintMs'), of(r.besideShell, 'paintMs'), of(r.chromiumShell, 'paintMs')],
        ['idle PSS 5 s after the shell, MiB', of(r.hostShell, 'memMiB'), of(r.besideShell, 'memMiB'), of(r.chromiumShell, 'memMiB')],
      ].map(([name, host, other, chromium]) => [name, cell(host, 0), cell(other, 0), ratio(other, host), ratio(other, chromium)]));
      console.log('');
    }
    if (bridge) {
      console.log(`bridge, ${CALLS} sequential calls each (the page's timer has 0.1 ms steps; the mean is exact)`);
      printTable(['figure', 'p50', 'p99', 'mean', 'min', 'max'], [
        ['invoke get_app_version round trip, ms', bridge.invoke.times],
        ['host event emitted on a call -> page listener, ms', bridge.events.times],
        ['with a second DevTools session: the round trip, ms', bridge.besideIt.times],
        ['  the same call straight on the channel (floor), ms', bridge.channel.times],
      ].map(([name, t]) => [name, fmt(percentile(t, 50), 2), fmt(percentile(t, 99), 2), fmt(mean(t), 3), fmt(Math.min(...t), 2), fmt(Math.max(...t), 2)]));
      console.log(`get_app_version answered ${JSON.stringify(bridge.invoke.value)}; the event's figure is the call up to the host plus the event down;`);
      console.log("the last two in turn, 250 calls each: the floor's calls start in the bridge's own world, where the channel object is, and skip the page's DOM events");
    } else {
      console.log(`bridge not measured: ${failure.message.split('\n')[0]}`);
    }
  } finally {
    for (const stop of stops.reverse()) await stop().catch((err) => log(`bench: cleanup: ${err.message}`));
    clearTimeout(watchdog);
  }
  if (failure) {
    log(`bench: the bridge could not be measured: ${failure.stack ?? failure}`);
    return 1;
  }
  return 0;
}

main().then(
  (code) => process.exit(code),
  (err) => {
    log(`bench failed: ${err?.stack ?? err}`);
    process.exit(1);
  },
);
