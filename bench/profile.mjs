// Where a page's time goes, in the host's engine on its own and in Chromium: for each page a
// DevTools trace and a sampled CPU profile around the navigation to its content painted (as in
// bench/pages.mjs), and the same around one order event's pop-up card (as in bench/e2e.mjs).
// Both engines load the same bundle from the same loopback server with the host stand-in.
// Each is visited (or shown) once untraced first. Printed per page and engine, summed over the
// runs and divided by them:
//   - the renderer main thread's time by kind (script, style, layout, paint, GC, parse, other),
//     each trace event counted by its self time;
//   - the script's self time by the module it runs in, and the functions that take the most;
//   - for a page, one style recalculation of the whole document, forced once it shows its content.
// With --plain the bundle is first built again without minifying into a temporary directory,
// so functions keep their names (this takes a minute; the figures are then a little higher).
// --dist DIR profiles another built bundle (a directory like web/dist) in place of web/dist.
//   node bench/profile.mjs [--runs N] [--plain | --dist DIR] [--pages /,/orders,...] [--no-card]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import {
  REPO_ROOT, startDbusSession, startDemoBackend, startKeyring, startXvfb, until,
} from '../tests/desktop/harness.mjs';
import { backendControl, backendToken } from '../tests/desktop/bridge.mjs';
import { launchChromium } from '../web/e2e/browser.mjs';
import { DIST, requireDist } from '../web/e2e/paths.mjs';
import { ENGINE_PAGE, launchSameEngine, sameEngineAvailable } from './same-engine.mjs';
import { serveWithStandin } from './standin-server.mjs';
import { PAGES, PHONES, away, navigateAndTime } from './pages.mjs';
import { CARD, pushOrder, streamOpen, watchCards } from './e2e.mjs';
import { BACKEND_PORT, BUILT_ORIGIN } from './backend-port.mjs';
import { median } from './stats.mjs';

function usage(message) {
  if (message) console.error(`profile.mjs: ${message}`);
  console.error('usage: node bench/profile.mjs [--runs N] [--plain | --dist DIR] [--pages /,/orders,...] [--no-card]');
  process.exit(2);
}

function options(argv) {
  const out = { runs: 3, plain: false, card: true, pages: ['/', '/notifications', '/orders', '/admin/regions/1', '/admin/home-decoration'] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') {
      out.runs = Number(argv[++i]);
      if (!Number.isInteger(out.runs) || out.runs < 1) usage('--runs takes a whole number from 1');
    } else if (a === '--plain') out.plain = true;
    else if (a === '--dist') {
      out.dist = path.resolve(String(argv[++i] ?? ''));
      if (!fs.existsSync(path.join(out.dist, 'index.html'))) usage(`${out.dist} holds no built bundle (index.html)`);
    }
    else if (a === '--no-card') out.card = false;
    else if (a === '--pages') {
      out.pages = String(argv[++i] ?? '').split(',').filter(Boolean);
      const unknown = out.pages.filter((p) => !PAGES.some((e) => e.path === p));
      if (out.pages.length === 0 || unknown.length > 0) usage(`unknown pages: ${unknown.join(', ') || '(none)'}; see PAGES in bench/pages.mjs`);
    } else usage(`unknown argument ${a}`);
  }
  if (out.plain && out.dist) usage('--plain and --dist exclude each other');
  return out;
}

const OPTIONS = options(process.argv.slice(2));
const SHELL = '[data-testid="main-layout"]';
const CATEGORIES = [
  'devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'v8.execute', 'blink.user_timing',
  'blink_gc', 'disabled-by-default-v8.gc', 'loading',
];

// Trace event names by the kind of work; what is not named here counts as "other".
const KINDS = [
  ['gc', /GC|Scavenge|Sweep|Mark|BlinkGC|ThreadState::|V8\.GC/],
  ['style', /^(UpdateLayoutTree|RecalculateStyles|ParseAuthorStyleSheet|StyleRecalc|Document::updateStyle|InvalidateStyle)/],
  ['layout', /^(Layout|UpdateLayerTree|PrePaint|HitTest|LayoutShift|IntersectionObserverController)/],
  ['paint', /^(Paint|PaintImage|CompositeLayers|Layerize|UpdateLayer|Commit|Decode|ImageDecode|RasterTask|ScrollLayer)/],
  ['parse', /^(ParseHTML|v8\.compile|v8\.parseOnBackground|V8\.Compile|v8\.compileModule|CompileCode|CompileScript|V8\.ParseFunction)/],
  ['script', /^(FunctionCall|EvaluateScript|v8\.evaluateModule|v8\.run|V8\.Execute|RunMicrotasks|TimerFire|EventDispatch|FireAnimationFrame|XHRReadyStateChange|FireIdleCallback|v8\.callFunction|V8\.|v8\.)/],
];
const kindOf = (name) => KINDS.find(([, re]) => re.test(name))?.[0] ?? 'other';
// The profiler's own work is left out of every figure.
const PROFILER = /^CpuProfiler::/;

// A CDP session on the page, for Playwright's page (Chromium) and puppeteer's (the engine).
async function cdpFor(engine, page, context) {
  return engine === 'chromium' ? context.newCDPSession(page) : page.createCDPSession();
}

async function traceAround(session, work) {
  const events = [];
  const collect = (data) => events.push(...data.value);
  session.on('Tracing.dataCollected', collect);
  const complete = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  await session.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: CATEGORIES } });
  await session.send('Profiler.start');
  let ms;
  let failure;
  try {
    ms = await work();
  } catch (error) {
    failure = error;
  }
  // Both recordings end either way, so the next run can start them again.
  const { profile } = await session.send('Profiler.stop');
  await session.send('Tracing.end');
  await complete;
  session.off('Tracing.dataCollected', collect);
  await session.send('Profiler.disable');
  if (failure) throw failure;
  return { ms, events, profile };
}

// Self time by trace event name on the busiest renderer main thread.
function selfTimes(events) {
  const main = new Set();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain') main.add(`${e.pid}:${e.tid}`);
  }
  const byThread = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (!main.has(key) || e.ph !== 'X' || typeof e.dur !== 'number') continue;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  const busiest = [...byThread.values()].sort((a, b) => b.reduce((s, e) => s + e.dur, 0) - a.reduce((s, e) => s + e.dur, 0))[0] ?? [];
  busiest.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const self = new Map();
  const stack = [];
  const close = (until) => {
    while (stack.length && stack.at(-1).end <= until) {
      const done = stack.pop();
      self.set(done.name, (self.get(done.name) ?? 0) + done.self);
    }
  };
  for (const e of busiest) {
    close(e.ts);
    const frame = { name: e.name, end: e.ts + e.dur, self: e.dur };
    if (stack.length) stack.at(-1).self -= Math.min(e.dur, stack.at(-1).end - e.ts);
    stack.push(frame);
  }
  close(Infinity);
  return self; // microseconds
}

// Self time of the sampled profile by script file and by function (file:line name).
function profileTimes(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const selfUs = new Map();
  profile.samples.forEach((id, i) => selfUs.set(id, (selfUs.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0)));
  const byFile = new Map();
  const byFunction = new Map();
  for (const [id, us] of selfUs) {
    const { callFrame } = nodes.get(id);
    const file = callFrame.url ? path.basename(new URL(callFrame.url, 'http://x').pathname).replace(/-[\w-]{8}\.js$/, '.js') : `(${callFrame.functionName || 'engine'})`;
    const fn = `${callFrame.functionName || '(anonymous)'} ${file}:${callFrame.lineNumber + 1}`;
    byFile.set(file, (byFile.get(file) ?? 0) + us);
    if (callFrame.url) byFunction.set(fn, (byFunction.get(fn) ?? 0) + us);
  }
  return { byFile, byFunction };
}

// Runs in the page once it shows its content: the time of one style recalculation of the whole
// document, forced 40 times by changing a variable on the root (which every element inherits) and
// reading a style; the fastest of three rounds. Network and scripts take no part in it, so it
// compares sheets and engines far more steadily than the navigations do.
export function fullStyleRecalc() {
  const root = document.documentElement;
  let best = Infinity;
  for (let round = 0; round < 3; round++) {
    const start = performance.now();
    for (let i = 0; i < 40; i++) {
      root.style.setProperty('--bench-recalc', String(round * 40 + i));
      void getComputedStyle(document.body).color;
    }
    best = Math.min(best, (performance.now() - start) / 40);
  }
  root.style.removeProperty('--bench-recalc');
  return { ms: best, elements: document.getElementsByTagName('*').length };
}

const add = (into, from, scale = 1) => {
  for (const [k, v] of from) into.set(k, (into.get(k) ?? 0) + v * scale);
};

function newTally() {
  return { ms: [], kinds: new Map(), names: new Map(), files: new Map(), functions: new Map(), recalc: null };
}

function tallyRun(tally, { ms, events, profile }) {
  tally.ms.push(ms);
  const self = new Map([...selfTimes(events)].filter(([name]) => !PROFILER.test(name)));
  add(tally.names, self);
  for (const [name, us] of self) tally.kinds.set(kindOf(name), (tally.kinds.get(kindOf(name)) ?? 0) + us);
  const { byFile, byFunction } = profileTimes(profile);
  add(tally.files, byFile);
  add(tally.functions, byFunction);
}

function printTally(label, tally) {
  const runs = tally.ms.length;
  if (runs === 0) return console.log(`  ${label}: not measured`);
  const ms = (us) => (us / runs / 1000).toFixed(1).padStart(7);
  const top = (map, n) => [...map.entries()].sort((a, b) => b[1] - a[1]).slice(0, n);
  console.log(`  ${label}: ${median(tally.ms).toFixed(1)} ms to painted (median of ${runs}); main thread, ms per run:`);
  if (tally.recalc) console.log(`    a full style recalculation of its ${tally.recalc.elements} elements: ${tally.recalc.ms.toFixed(2)} ms`);
  console.log(`    by kind:     ${['script', 'style', 'layout', 'paint', 'gc', 'parse', 'other'].map((k) => `${k} ${ms(tally.kinds.get(k) ?? 0).trim()}`).join('  ')}`);
  console.log(`    by event:    ${top(tally.names, 8).map(([k, v]) => `${k} ${ms(v).trim()}`).join('  ')}`);
  console.log(`    script by file (sampled self time): ${top(tally.files, 8).map(([k, v]) => `${k} ${ms(v).trim()}`).join('  ')}`);
  console.log('    functions (sampled self time):');
  for (const [k, v] of top(tally.functions, 12)) console.log(`      ${ms(v)}  ${k}`);
}

// The bundle unminified, into a temporary directory, with the policy of the shipped one.
function plainBundle() {
  const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
  const policy = html.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)?.[1];
  if (!policy) throw new Error('web/dist/index.html has no content-security policy to build with');
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-plain-dist-'));
  process.stderr.write(`building the bundle unminified into ${out}\n`);
  execFileSync('npx', ['vite', 'build', '--minify', 'false', '--outDir', out, '--emptyOutDir'], {
    cwd: path.join(REPO_ROOT, 'web'),
    stdio: ['ignore', 'ignore', 'inherit'],
    env: {
      ...process.env,
      QUENMAR_CSP: policy.replaceAll('&quot;', '"').replaceAll('&lt;', '<').replaceAll('&amp;', '&'),
      QUENMAR_BACKEND_ORIGIN: BUILT_ORIGIN,
      QUENMAR_MAP_SCRIPT_ORIGIN: BUILT_ORIGIN,
    },
  });
  return out;
}

// One engine: every chosen page, then the card, `runs` times each.
async function profileEngine(engine, open, dist, tallies) {
  const byRole = new Map();
  for (const p of OPTIONS.pages) {
    const entry = PAGES.find((e) => e.path === p);
    byRole.set(entry.as, [...(byRole.get(entry.as) ?? []), entry]);
  }
  if (OPTIONS.card && !byRole.has('station')) byRole.set('station', []);
  for (const [as, entries] of byRole) {
    await backendControl(BUILT_ORIGIN, 'POST', '/__test/reset');
    const server = await serveWithStandin(dist, { token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }), focused: true, minimized: false }, { http: 'page' });
    const opened = await open(`${server.origin}/station-guide`, server.origin);
    try {
      await opened.page.waitForSelector(SHELL, { timeout: 30_000 });
      const session = await cdpFor(engine, opened.page, opened.context);
      for (const entry of entries) {
        const tally = (tallies[entry.path] ??= {})[engine] ??= newTally();
        // One visit first: a page's first visit loads and compiles its code, as no later one does.
        await away(opened.page);
        await opened.page.evaluate(navigateAndTime, { to: entry.path, ready: entry.ready, text: entry.text });
        for (let i = 0; i < OPTIONS.runs; i++) {
          await away(opened.page);
          process.stderr.write(`${engine} ${entry.path} ${i + 1}/${OPTIONS.runs}\n`);
          tallyRun(tally, await traceAround(session, () =>
            opened.page.evaluate(navigateAndTime, { to: entry.path, ready: entry.ready, text: entry.text })));
        }
        tally.recalc = await opened.page.evaluate(fullStyleRecalc);
      }
      if (OPTIONS.card && as === 'station') {
        await opened.page.evaluate(() => {
          history.pushState({}, '', '/');
          window.dispatchEvent(new PopStateEvent('popstate'));
        });
        await streamOpen();
        await opened.page.evaluate(watchCards, CARD);
        const tally = (tallies.card ??= {})[engine] ??= newTally();
        // The first card is not traced either: it loads and compiles the card's code.
        for (let i = 0; i <= OPTIONS.runs; i++) {
          if (i > 0) process.stderr.write(`${engine} card ${i}/${OPTIONS.runs}\n`);
          const card = async () => {
            const { orderTitle, writtenAt } = await pushOrder();
            const at = await until(`the card of ${orderTitle}`, 15_000, () =>
              opened.page.evaluate((t) => window.__benchCards.find((c) => c.text.includes(t))?.at, orderTitle), 10);
            // A frame after the card, as for the pages.
            await opened.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
            return at - writtenAt;
          };
          if (i === 0) await card();
          else tallyRun(tally, await traceAround(session, card));
          await opened.page.evaluate((sel) => {
            const later = [...document.querySelectorAll(`${sel} button`)].find((b) => b.textContent.trim() === '稍后');
            later?.click();
          }, CARD);
          await until('the card to leave', 15_000, () => opened.page.evaluate((sel) => document.querySelector(sel) === null, CARD), 20);
        }
      }
    } finally {
      await opened.close();
      await server.close();
    }
  }
}

async function main() {
  requireDist();
  if (!sameEngineAvailable()) throw new Error(`${ENGINE_PAGE} is missing: build with -DQUENMAR_TEST_HOOKS=ON`);
  const dist = OPTIONS.plain ? plainBundle() : (OPTIONS.dist ?? DIST);
  const tallies = {};
  const xvfb = await startXvfb();
  let bus;
  let keyring;
  let backend;
  let browser;
  try {
    bus = await startDbusSession();
    keyring = await startKeyring(bus.env);
    backend = await startDemoBackend({ port: BACKEND_PORT });
    const env = { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
    await profileEngine('engine', async (url, origin) => {
      const engine = await launchSameEngine({ env, url, origin });
      return { page: engine.page, close: engine.stop };
    }, dist, tallies);
    browser = await launchChromium();
    await profileEngine('chromium', async (url) => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      page.setDefaultTimeout(30_000);
      await page.goto(url, { waitUntil: 'load' });
      return { page, context, close: () => context.close() };
    }, dist, tallies);
  } finally {
    await browser?.close();
    await backend?.stop();
    await keyring?.stop();
    await bus?.stop();
    await xvfb.stop();
    if (OPTIONS.plain) fs.rmSync(dist, { recursive: true, force: true });
  }
  console.log(`where the time goes, ${OPTIONS.runs} runs each${OPTIONS.plain ? ', unminified bundle' : ''}${OPTIONS.dist ? `, bundle ${OPTIONS.dist}` : ''}: engine = the host's engine on its own, chromium = ${'/usr/bin/chromium'}`);
  for (const [what, byEngine] of Object.entries(tallies)) {
    console.log(what === 'card' ? 'order event -> pop-up card' : `page ${what}`);
    printTally('engine', byEngine.engine ?? newTally());
    printTally('chromium', byEngine.chromium ?? newTally());
  }
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exitCode = 1;
});
