// Start-up, idle memory and bridge round trip of the host, next to the same built page opened
// by Chromium in app mode. Prints figures only: no thresholds, no verdict.
//   node bench/run.mjs [--runs N]
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import http from 'node:http';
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
  startKeyring,
  startXvfb,
} from '../tests/desktop/harness.mjs';

const CHROMIUM = '/usr/bin/chromium';
const DIST = path.join(REPO_ROOT, 'web', 'dist');
const LAUNCH_TIMEOUT_MS = 45_000; // spawn to first contentful paint
const IDLE_MS = 5_000; // after the paint, before memory is read
const CALLS = 2_000;
const WARMUP_CALLS = 100;
const CALL_TIMEOUT_MS = 5_000;
const CHUNK = 250; // calls per page.evaluate, to stay well inside the DevTools call timeout
const FIRST_ID = 1e9; // far above the ids the page's own bridge hands out

// ---------------------------------------------------------------------------------------
// Arguments

function usage(message) {
  if (message) console.error(`run.mjs: ${message}`);
  console.error('usage: node bench/run.mjs [--runs N]');
  process.exit(2);
}

function parseArgs(argv) {
  let runs = 5;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    let value;
    if (a === '--runs') value = argv[++i];
    else if (a.startsWith('--runs=')) value = a.slice('--runs='.length);
    else if (a === '-h' || a === '--help') usage();
    else usage(`unknown argument ${a}`);
    if (!/^\d+$/.test(value ?? '') || Number(value) < 1) usage('--runs needs a positive integer');
    runs = Number(value);
  }
  return { runs };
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
// The built page over loopback, for Chromium

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

async function startStaticServer(root) {
  const index = path.join(root, 'index.html');
  await fsp.access(index).catch(() => {
    throw new Error(`${index} is missing: build the web page first`);
  });
  const server = http.createServer(async (req, res) => {
    let file;
    try {
      const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const candidate = path.join(root, path.normalize(pathname));
      const inside = candidate === root || candidate.startsWith(root + path.sep);
      const st = inside ? await fsp.stat(candidate).catch(() => null) : null;
      file = st?.isFile() ? candidate : index; // client-side routes fall back to the page
      const body = await fsp.readFile(file);
      res.writeHead(200, {
        'Content-Type': MIME[path.extname(file)] ?? 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (err) {
      res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end(String(err?.message ?? err));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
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

function treePss(rootPid) {
  const pids = processTree(rootPid);
  if (!pids.length) throw new Error(`process ${rootPid} is gone`);
  const kib = pids.reduce((sum, pid) => sum + pssKiB(pid), 0);
  return { mib: kib / 1024, processes: pids.length };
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

// Waits until the app page exists (polling the DevTools list is all the browser sees until
// then), connects, and polls the page until its first contentful paint is recorded.
// Returns the paint's wall-clock time in epoch ms.
async function firstContentfulPaint(proc, debugPort, urlPrefix, deadline) {
  const isApp = (url) => url.startsWith(urlPrefix);
  for (;;) {
    if (proc.exit) throw proc.failure(`${proc.describeExit()} before the page appeared`);
    const list = await getJson(`http://127.0.0.1:${debugPort}/json/list`);
    if (list?.some((t) => t.type === 'page' && isApp(t.url))) break;
    remaining(deadline, `a page on ${urlPrefix}`);
    await delay(50);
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
      const fcp = await page.evaluate((prefix) => {
        if (!location.href.startsWith(prefix)) return null;
        const entry = performance.getEntriesByName('first-contentful-paint')[0];
        return entry ? performance.timeOrigin + entry.startTime : null;
      }, urlPrefix).catch(() => null); // the context goes away while the page navigates
      if (fcp !== null) return { browser, page, fcp };
      remaining(deadline, `first-contentful-paint on ${urlPrefix}`);
      await delay(50);
    }
  } catch (err) {
    await browser.disconnect().catch(() => {});
    throw err;
  }
}

// ---------------------------------------------------------------------------------------
// One cold start: spawn, paint, idle, memory, stop

async function hostCommand(desk) {
  const dirs = await freshUserDirs('quenmar-bench-host');
  const debugPort = await freePort();
  return {
    dirs,
    debugPort,
    urlPrefix: `${APP_ORIGIN}/`,
    cmd: hostBinary(),
    args: [],
    env: {
      ...isolatedBaseEnv(),
      ...dirs.env,
      QT_QPA_PLATFORM: 'xcb',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
      ...desk.env,
    },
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

async function coldStart(name, command) {
  const { dirs, debugPort, urlPrefix, cmd, args, env } = command;
  let proc;
  let browser;
  try {
    const spawnedAt = Date.now();
    proc = spawnManaged(name, cmd, args, { env, cwd: dirs.home });
    const deadline = spawnedAt + LAUNCH_TIMEOUT_MS;
    const paint = await firstContentfulPaint(proc, debugPort, urlPrefix, deadline);
    browser = paint.browser;
    // The host's DevTools "Browser" field is the app name: its engine is in the user agent
    // (where Chromium itself reports only its major version).
    const agent = await browser.userAgent().catch(() => '');
    const engine = /QtWebEngine\/\S+ Chrome\/\S+/.exec(agent)?.[0];
    const version = engine ?? (await browser.version().catch(() => '?'));
    await browser.disconnect(); // the idle period runs without a DevTools client attached
    browser = null;
    await delay(IDLE_MS);
    if (proc.exit) throw proc.failure(`${proc.describeExit()} while idle`);
    const mem = treePss(proc.pid);
    return { startMs: paint.fcp - spawnedAt, memMiB: mem.mib, processes: mem.processes, version };
  } finally {
    if (browser) await Promise.race([browser.disconnect(), delay(2_000)]).catch(() => {});
    if (proc) await proc.stop();
    await dirs.remove();
  }
}

// ---------------------------------------------------------------------------------------
// Bridge round trip, timed inside the page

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

async function invokeRoundTrip(desk) {
  const host = await launchHost({ env: desk.env, timeout: LAUNCH_TIMEOUT_MS });
  try {
    let nextId = FIRST_ID;
    const batch = async (count) => {
      const r = await host.page.evaluate(timeInvokes, { count, firstId: nextId, timeoutMs: CALL_TIMEOUT_MS });
      nextId = r.nextId;
      return r;
    };
    await batch(WARMUP_CALLS);
    const times = [];
    let value;
    while (times.length < CALLS) {
      const r = await batch(Math.min(CHUNK, CALLS - times.length));
      times.push(...r.times);
      value = r.value;
    }
    return { times, value };
  } finally {
    await host.stop();
  }
}

// ---------------------------------------------------------------------------------------
// Figures

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// Nearest rank.
function percentile(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.max(0, Math.ceil((p / 100) * s.length) - 1)];
}

function summary(xs) {
  return { median: median(xs), min: Math.min(...xs), max: Math.max(...xs) };
}

function fmt(x, digits) {
  return typeof x === 'number' ? x.toFixed(digits) : '-';
}

function printTable(rows) {
  const header = ['figure', 'median', 'min', 'max', 'unit'];
  const cells = rows.map((r) => [r.name, fmt(r.median, r.digits), fmt(r.min, r.digits), fmt(r.max, r.digits), r.unit]);
  const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => c[i].length)));
  const line = (c) => c.map((v, i) => (i === 0 || i === 4 ? v.padEnd(widths[i]) : v.padStart(widths[i]))).join('  ').trimEnd();
  console.log(line(header));
  for (const c of cells) console.log(line(c));
}

function log(message) {
  process.stderr.write(`${message}\n`);
}

// ---------------------------------------------------------------------------------------

async function main() {
  const { runs } = parseArgs(process.argv.slice(2));
  if (!hostAvailable()) throw new Error(`host binary not found or not executable: ${hostBinary()} (build it first)`);
  fs.accessSync(CHROMIUM, fs.constants.X_OK);
  await loadPuppeteer();

  const stops = [];
  let invokeError = null;
  const watchdogMs = runs * 2 * (LAUNCH_TIMEOUT_MS + IDLE_MS + 15_000) + 3 * 60_000;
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
    const server = await startStaticServer(DIST);
    stops.push(() => server.close());
    const desk = { env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address } };

    const host = [];
    const chromium = [];
    // Alternating, so that drift in the machine's load spreads over both.
    for (let i = 1; i <= runs; i++) {
      const h = await coldStart('host', await hostCommand(desk));
      host.push(h);
      log(`run ${i}/${runs} host:     paint ${h.startMs.toFixed(0)} ms, ${h.memMiB.toFixed(1)} MiB in ${h.processes} processes`);
      const c = await coldStart('chromium', await chromiumCommand(desk, server.origin));
      chromium.push(c);
      log(`run ${i}/${runs} chromium: paint ${c.startMs.toFixed(0)} ms, ${c.memMiB.toFixed(1)} MiB in ${c.processes} processes`);
    }
    log(`invoke: ${WARMUP_CALLS} warm-up + ${CALLS} timed calls`);
    // A bridge that does not answer is a finding, not a reason to throw away the figures above.
    let inv = null;
    try {
      inv = await invokeRoundTrip(desk);
    } catch (err) {
      invokeError = err;
    }

    const start = (xs) => summary(xs.map((r) => r.startMs));
    const mem = (xs) => summary(xs.map((r) => r.memMiB));
    const rows = [
      { name: 'cold start to first contentful paint, host', ...start(host), unit: 'ms', digits: 0 },
      { name: 'cold start to first contentful paint, chromium --app', ...start(chromium), unit: 'ms', digits: 0 },
      { name: 'idle memory (PSS, process tree), host', ...mem(host), unit: 'MiB', digits: 1 },
      { name: 'idle memory (PSS, process tree), chromium --app', ...mem(chromium), unit: 'MiB', digits: 1 },
      {
        name: `invoke get_app_version round trip, p50 of ${CALLS}`,
        median: inv && percentile(inv.times, 50),
        min: inv && Math.min(...inv.times),
        max: inv && Math.max(...inv.times),
        unit: 'ms',
        digits: 2,
      },
      { name: `invoke get_app_version round trip, p99 of ${CALLS}`, median: inv && percentile(inv.times, 99), unit: 'ms', digits: 2 },
    ];

    console.log(`runs: ${runs} (start and memory); host ${host[0].version}; chromium ${chromium[0].version}`);
    console.log(`processes at idle: host ${host.map((r) => r.processes).join('/')}, chromium ${chromium.map((r) => r.processes).join('/')}`);
    if (inv) console.log(`get_app_version answered ${JSON.stringify(inv.value)}; invoke min/max are single calls`);
    else console.log(`invoke not measured: ${invokeError.message.split('\n')[0]}`);
    console.log('');
    printTable(rows);
    console.log('');
    console.log(`ratio host/chromium, cold start to first contentful paint (medians): ${(rows[0].median / rows[1].median).toFixed(2)}`);
    console.log(`ratio host/chromium, idle memory (medians): ${(rows[2].median / rows[3].median).toFixed(2)}`);
  } finally {
    for (const stop of stops.reverse()) await stop().catch((err) => log(`bench: cleanup: ${err.message}`));
    clearTimeout(watchdog);
  }
  if (invokeError) {
    log(`bench: the invoke round trip could not be measured: ${invokeError.stack ?? invokeError}`);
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
