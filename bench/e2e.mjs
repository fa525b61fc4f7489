// End-to-end figure of one order event: from the demo back end writing `new_order` to the
// stream to the alert the station master sees. With the real host: window hidden -> the
// Notify call at the fake notification server; window in front -> the pop-up card inserted
// in the page. Beside them the shipped bundle with the host stand-in and the window reported in
// front, in the host's engine on its own (the same engine without the host) and in Chromium. p50 and p95 over N events each. Prints figures only: no thresholds,
// no verdict. With --trace, a probe put in front of the page's scripts also times each
// event's way through the page (stream message, bridge calls, card) and prints where the
// milliseconds go; the probe costs a little itself, so the main figures come from runs without.
//   node bench/e2e.mjs [--events N] [--trace]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import {
  hostAvailable, launchHost, startDbusSession, startDemoBackend, startKeyring, startXvfb, until as untilWithin,
} from '../tests/desktop/harness.mjs';
import { appReady, backendControl, backendToken, hostCall } from '../tests/desktop/bridge.mjs';
import { startNotificationServer } from '../tests/desktop/notification-server.mjs';
import { launchChromium } from '../web/e2e/browser.mjs';
import { DIST, requireDist } from '../web/e2e/paths.mjs';
import { openSameEngine, sameEngineAvailable } from './same-engine.mjs';
import { serveWithStandin } from './standin-server.mjs';
// The origin compiled into the bundle and the host; the page's event source goes there directly.
import { BACKEND_PORT, BUILT_ORIGIN } from './backend-port.mjs';
import { percentile } from './stats.mjs';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const n = Number(process.argv[i + 1]);
  if (!Number.isInteger(n) || n < 1) {
    console.error('usage: node bench/e2e.mjs [--events N] [--trace]');
    process.exit(2);
  }
  return n;
}

const EVENTS = arg('--events', 100);
const TRACE = process.argv.includes('--trace');
const PACE_MS = 300; // between one event's alert and the next push
const SETTLE_MS = 1_000; // after hiding: the window has been in the tray a while
const SHELL = '[data-testid="main-layout"]';
export const CARD = '[role="article"]';

// Speech is not what is measured: an espeak-ng that reads its input and exits.
const NOOP_ESPEAK = '#!/bin/sh\ncat > /dev/null\n';

const fmt = (ms) => `${ms.toFixed(1)} ms`;

const until = (what, probe, timeout = 15_000) => untilWithin(what, timeout, probe, 10);
const control = (method, p, body) => backendControl(BUILT_ORIGIN, method, p, body);

// Each push persists a new order (a new id), so the app's de-duplication lets every one through.
let sequence = 0;
export async function pushOrder() {
  const orderTitle = `基准订单 ${++sequence}`;
  const { writtenAt } = await control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order', data: { orderTitle } });
  return { orderTitle, writtenAt };
}

// The page's stream is open once a keep-alive pushed by the back end reaches a connection.
export const streamOpen = () =>
  until('the event stream', async () => (await control('POST', '/__test/stream/push', { event: 'heartbeat', data: {} })).delivered > 0, 30_000, 100);

// Runs in the page (puppeteer or Playwright): wall-clock time of each card's insertion.
export function watchCards(selector) {
  window.__benchCards = [];
  new MutationObserver((records) => {
    const at = performance.timeOrigin + performance.now();
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue;
        const cards = node.matches(selector) ? [node] : [...node.querySelectorAll(selector)];
        for (const card of cards) window.__benchCards.push({ at, text: card.textContent ?? '' });
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
}

// Runs in the page before its scripts (--trace): wall-clock times of each new_order message
// reaching the page, of the bridge's requests and replies, and of long tasks.
function traceProbe() {
  const now = () => performance.timeOrigin + performance.now();
  const log = [];
  window.__benchTrace = log;
  const Native = window.EventSource;
  if (Native) {
    // Ours is the first listener of every source, so it sees the message before the page does.
    window.EventSource = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener('new_order', (e) => log.push({ at: now(), kind: 'arrive', data: String(e.data) }));
      }
    };
  }
  const read = (detail) => {
    try {
      return JSON.parse(detail);
    } catch {
      return {};
    }
  };
  document.addEventListener('quenmar-ipc', (e) => {
    const { id, cmd } = read(e.detail);
    log.push({ at: now(), kind: 'call', id, cmd });
  }, true);
  document.addEventListener('quenmar-ipc-reply', (e) => log.push({ at: now(), kind: 'reply', id: read(e.detail).id }), true);
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) log.push({ at: performance.timeOrigin + entry.startTime, kind: 'longtask', ms: entry.duration });
    }).observe({ entryTypes: ['longtask'] });
  } catch {
    // No long-task entries in this engine.
  }
}

const takeTrace = (page) => page.evaluate(() => window.__benchTrace.splice(0));

// One event's marks from the probe's log: ms after writtenAt of its arrival, of each bridge
// call (request and reply) and the long tasks until `end`.
function traceOf(log, { orderTitle, writtenAt }, end) {
  const start = log.findIndex((r) => r.kind === 'arrive' && r.data.includes(orderTitle));
  if (start < 0) return null;
  const arrive = log[start].at;
  const calls = [];
  const byId = new Map();
  let longMs = 0;
  for (const r of log.slice(start + 1)) {
    if (r.kind === 'arrive') break;
    if (r.kind === 'call') {
      const call = { cmd: r.cmd, at: r.at - writtenAt, reply: null };
      byId.set(r.id, call);
      calls.push(call);
    } else if (r.kind === 'reply' && byId.has(r.id)) byId.get(r.id).reply = r.at - writtenAt;
    else if (r.kind === 'longtask' && r.at <= end) longMs += r.ms;
  }
  return { arrive: arrive - writtenAt, calls, longMs };
}

const traces = { hidden: [], front: [], engine: [], chromium: [] };

// One foreground event: push, wait for its card, dismiss it with "稍后" so the next one is new.
export async function cardLatency(page, progress, trace) {
  const pushed = await pushOrder();
  const { orderTitle, writtenAt } = pushed;
  const at = await until(`the card of ${orderTitle}`, () =>
    page.evaluate((t) => window.__benchCards.find((c) => c.text.includes(t))?.at, orderTitle));
  await until(`the "稍后" button of ${orderTitle}`, () => page.evaluate((sel) => {
    const later = [...document.querySelectorAll(`${sel} button`)].find((b) => b.textContent.trim() === '稍后');
    later?.click();
    return later !== undefined;
  }, CARD));
  await until('the card to leave', () => page.evaluate((sel) => document.querySelector(sel) === null, CARD));
  if (trace) {
    const marks = traceOf(await takeTrace(page), pushed, at);
    if (marks) trace.push({ ...marks, done: at - writtenAt });
  }
  progress();
  return at - writtenAt;
}

// EVENTS cards one after the other on a page that watches for them, PACE_MS apart.
async function cardsIn(page, trace) {
  const values = [];
  const next = dots();
  for (let i = 0; i < EVENTS; i++) {
    values.push(await cardLatency(page, next, trace));
    await delay(PACE_MS);
  }
  return values;
}

function dots() {
  let n = 0;
  return () => {
    if (++n % 10 === 0) process.stderr.write('.');
  };
}

// (a) and (b): the real host under a private X server, session bus and keyring.
async function desktopParts(speechEnv, results) {
  const xvfb = await startXvfb();
  let bus;
  let keyring;
  let server;
  let backend;
  let host;
  let engine;
  try {
    bus = await startDbusSession();
    keyring = await startKeyring(bus.env);
    server = await startNotificationServer(bus.address);
    backend = await startDemoBackend({ port: BACKEND_PORT });

    // A fresh back end state and a host logged in with a fresh token, as the tests do.
    const loggedInHost = async () => {
      await control('POST', '/__test/reset');
      const h = await launchHost({ env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address, ...speechEnv } });
      await appReady(h.page);
      if (TRACE) await h.page.evaluateOnNewDocument(traceProbe);
      const set = await hostCall(h.page, 'set_token', { token: await backendToken(BUILT_ORIGIN) });
      if (!set.ok) throw new Error(`set_token: ${JSON.stringify(set)}`);
      await h.page.reload({ waitUntil: 'load' });
      await h.page.waitForSelector(SHELL, { timeout: 30_000 });
      await streamOpen();
      return h;
    };

    process.stderr.write(`host, window hidden: ${EVENTS} order events `);
    host = await loggedInHost();
    await hostCall(host.page, 'hide_window');
    await host.page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10_000 });
    await delay(SETTLE_MS);
    const toNotify = [];
    const tick = dots();
    for (let i = 1; i <= EVENTS; i++) {
      const pushed = await pushOrder();
      const { writtenAt } = pushed;
      const n = await server.nextNotify(i, 15_000);
      toNotify.push(n.t - writtenAt);
      if (TRACE) {
        await delay(50); // the replies after Notify
        const marks = traceOf(await takeTrace(host.page), pushed, n.t);
        if (marks) traces.hidden.push({ ...marks, done: n.t - writtenAt });
      }
      tick();
      await delay(PACE_MS);
    }
    results.hidden = { values: toNotify, notifies: server.notifications().length };
    process.stderr.write('\n');
    await host.stop();
    host = null;

    process.stderr.write(`host, window in front: ${EVENTS} order events `);
    host = await loggedInHost();
    await hostCall(host.page, 'show_window');
    await until('the window to be focused', async () => (await hostCall(host.page, 'plugin:window|is_focused')).value === true, 15_000, 50);
    await host.page.evaluate(watchCards, CARD);
    const before = server.notifications().length;
    const toCard = await cardsIn(host.page, TRACE ? traces.front : null);
    results.front = { values: toCard, notifies: server.notifications().length - before };
    process.stderr.write('\n');
    await host.stop();
    host = null;

    if (sameEngineAvailable()) {
      await control('POST', '/__test/reset');
      engine = await openSameEngine({
        env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address },
        state: { token: await backendToken(BUILT_ORIGIN), focused: true, minimized: false },
        pathname: '/',
      });
      if (TRACE) {
        await engine.page.evaluateOnNewDocument(traceProbe);
        await engine.page.reload({ waitUntil: 'load' });
      }
      await engine.page.waitForSelector(SHELL, { timeout: 30_000 });
      await streamOpen();
      await engine.page.evaluate(watchCards, CARD);
      process.stderr.write(`same engine without the host, window in front: ${EVENTS} order events `);
      results.engine = { values: await cardsIn(engine.page, TRACE ? traces.engine : null) };
      process.stderr.write('\n');
    } else {
      console.error('build/quenmar-engine-page is missing (a build with -DQUENMAR_TEST_HOOKS=ON): same-engine figures are not measured');
    }
  } finally {
    await host?.stop();
    await engine?.stop();
    await backend?.stop();
    await server?.stop();
    await keyring?.stop();
    await bus?.stop();
    await xvfb.stop();
  }
}

// (c): the shipped bundle in Chromium, the host stand-in reporting the window in front.
async function browserPart(results) {
  const backend = await startDemoBackend({ port: BACKEND_PORT });
  let pages;
  let browser;
  try {
    browser = await launchChromium();
    await control('POST', '/__test/reset');
    // Served as for the engine on its own, so the two differ in the engine only.
    pages = await serveWithStandin(DIST, { token: await backendToken(BUILT_ORIGIN), focused: true, minimized: false }, { http: 'page' });
    const context = await browser.newContext();
    if (TRACE) await context.addInitScript(traceProbe);
    const page = await context.newPage();
    page.setDefaultTimeout(30_000);
    await page.goto(`${pages.origin}/`, { waitUntil: 'load' });
    await page.waitForSelector(SHELL);
    await streamOpen();
    await page.evaluate(watchCards, CARD);

    process.stderr.write(`chromium, window in front: ${EVENTS} order events `);
    results.chromium = { values: await cardsIn(page, TRACE ? traces.chromium : null) };
    process.stderr.write('\n');
    await context.close();
  } finally {
    await browser?.close();
    await pages?.close();
    await backend.stop();
  }
}

// Where the milliseconds of one part went: the events whose bridge calls came in the most
// common order, each mark's p50 and p95 in ms after writtenAt.
function printTrace(label, endLabel, list) {
  if (list.length === 0) return console.log(`  ${label}: no trace`);
  const shapes = new Map();
  for (const t of list) {
    const shape = t.calls.map((c) => c.cmd).join(' ');
    shapes.set(shape, [...(shapes.get(shape) ?? []), t]);
  }
  const [shape, same] = [...shapes.entries()].sort((a, b) => b[1].length - a[1].length)[0];
  const cell = (values) => `p50 ${fmt(percentile(values, 50)).padStart(9)}  p95 ${fmt(percentile(values, 95)).padStart(9)}`;
  const row = (name, values) => console.log(`    ${name.padEnd(58)} ${cell(values)}`);
  console.log(`  ${label}: ${same.length} of ${list.length} events with the most common order of bridge calls`);
  row('stream message at the page', same.map((t) => t.arrive));
  const names = shape === '' ? [] : shape.split(' ');
  names.forEach((cmd, i) => {
    row(`${cmd} sent`, same.map((t) => t.calls[i].at));
    const replies = same.map((t) => t.calls[i].reply).filter((v) => v !== null);
    if (replies.length > 0) row(`${cmd} answered`, replies);
  });
  row(endLabel, same.map((t) => t.done));
  row('long tasks before it, total ms (not after writtenAt)', same.map((t) => t.longMs));
}

async function main() {
  if (!hostAvailable()) throw new Error('build/quenmar is missing: build the host first (cmake --build build)');
  requireDist();
  const speechDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-bench-espeak-'));
  fs.writeFileSync(path.join(speechDir, 'espeak-ng'), NOOP_ESPEAK, { mode: 0o755 });
  const speechEnv = { PATH: `${speechDir}:${process.env.PATH}` };

  const results = {};
  let failed = false;
  try {
    // One back end at a time, on the port the host and the bundle are built for.
    for (const part of [() => desktopParts(speechEnv, results), () => browserPart(results)]) {
      try {
        await part();
      } catch (err) {
        failed = true;
        process.stderr.write('\n');
        console.error(err.stack ?? String(err));
      }
    }
  } finally {
    fs.rmSync(speechDir, { recursive: true, force: true });
  }

  const line = (label, r) => {
    const head = `  ${label.padEnd(60)}`;
    if (!r) return console.log(`${head} not measured`);
    console.log(`${head} p50 ${fmt(percentile(r.values, 50)).padStart(9)}  p95 ${fmt(percentile(r.values, 95)).padStart(9)}  (${r.values.length} events)`);
  };
  console.log('order event written to the stream by the demo back end -> alert (new_order with a new order each time, one at a time)');
  console.log('clocks: the back end, the fake notification server and the pages run on this machine; their epoch milliseconds are compared directly');
  line('host, window hidden: writtenAt -> Notify at the server', results.hidden);
  line('host, window in front: writtenAt -> pop-up card in the DOM', results.front);
  line('same engine + stand-in, window in front: writtenAt -> card', results.engine);
  line('chromium + stand-in, window in front: writtenAt -> card', results.chromium);
  const ratios = (label, a, b) => {
    if (!a || !b) return;
    const ratio = (p) => (percentile(a.values, p) / percentile(b.values, p)).toFixed(2);
    console.log(`  ${label.padEnd(60)} p50 ${ratio(50).padStart(9)}  p95 ${ratio(95).padStart(9)}`);
  };
  ratios('host in front / chromium', results.front, results.chromium);
  ratios('host in front / same engine (the host\'s own share)', results.front, results.engine);
  ratios('same engine / chromium (the engine\'s share)', results.engine, results.chromium);
  if (results.hidden) console.log(`Notify calls for ${EVENTS} hidden-window events: ${results.hidden.notifies}; while in front: ${results.front?.notifies ?? 'not measured'}`);
  if (TRACE) {
    console.log('where the time goes (--trace; ms after writtenAt; the probe itself costs a little)');
    printTrace('host, window hidden', 'Notify at the server', traces.hidden);
    printTrace('host, window in front', 'card in the DOM', traces.front);
    printTrace('same engine + stand-in, window in front', 'card in the DOM', traces.engine);
    printTrace('chromium + stand-in, window in front', 'card in the DOM', traces.chromium);
  }
  if (failed) process.exitCode = 1;
}

// Run as a script; bench/profile.mjs imports what it shares.
if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((err) => {
    console.error(err.stack ?? String(err));
    process.exitCode = 1;
  });
}
