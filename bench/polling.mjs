// Request rate and memory of the web workbench's polling, in the browser test tier (Debian's
// Chromium driven by Playwright, the host stand-in, the demo back end), not the desktop host.
// The three polling stores and the notification stream client run for real, started as the
// workbench starts them at mount; Playwright's fake clock runs N simulated minutes in steps of
// one second, each step waiting until the page's HTTP calls have been answered. Requests are
// counted per endpoint as the page hands them to the host's HTTP facility, once for an idle
// client and once with a busy stream (an event every S simulated seconds: order, inbox, chat in
// turn), beside the rates the documented intervals give. The back end's 15 s keep-alive is
// replayed on the simulated clock, since real time barely moves meanwhile. Then, on the real
// clock, the JS heap and the stores' sizes before and after M inbox messages pushed on the
// stream. Prints figures only: no thresholds, no verdict.
//   node bench/polling.mjs [--minutes N] [--every S] [--inbox M]
import { setTimeout as delay } from 'node:timers/promises';
import { startRig } from '../web/e2e/streamrig.mjs';

const USAGE = 'usage: node bench/polling.mjs [--minutes N] [--every S] [--inbox M]';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const n = Number(process.argv[i + 1]);
  if (!Number.isInteger(n) || n < 1) {
    console.error(USAGE);
    process.exit(2);
  }
  return n;
}

const MINUTES = arg('--minutes', 30);
const EVERY_S = arg('--every', 10);
const INBOX = arg('--inbox', 10_000);
const STEP_MS = 1_000;
const KEEP_ALIVE_MS = 15_000;
// The first minutes hold the fallback's fast start; the steady rate is read after them.
const WARM_UP_MS = 5 * 60_000;
const FLOOD_BATCH = 50;

// Documented cadences: the stores' back-off table starts at 30 s; the stream client's polling
// fallback runs every 5 s and slows to 30 s after 3 empty cycles.
const STORE_POLL_S = 30;
const FALLBACK_FAST_S = 5;
const FALLBACK_SLOW_S = 30;
const perMin = (seconds) => 60 / seconds;

/** Endpoint name of a request the page sent; ids become {id}. */
function endpoint(method, url) {
  const u = new URL(url);
  let path = u.pathname.replace(/\/\d+(?=\/|$)/g, '/{id}');
  if (path === '/api/v3/messages') path += u.searchParams.get('isRead') === 'false' ? '?isRead=false' : ' (list page)';
  if (path === '/api/v3/orders' && u.searchParams.get('status')) path += `?status=${u.searchParams.get('status')}`;
  return `${method} ${path}`;
}

/** Who sends each endpoint and what the documented intervals make of it per minute (idle, busy). */
function documented(eventsPerMin) {
  const store = perMin(STORE_POLL_S);
  const fast = perMin(FALLBACK_FAST_S);
  const slow = perMin(FALLBACK_SLOW_S);
  return [
    ['GET /api/v3/station/overview', 'order store, every 30 s', store, store],
    ['GET /api/v3/station/disputes', 'order store, after each overview', store, store],
    ['GET /api/v3/messages/unread-count', 'inbox store, every 30 s', store, store],
    ['GET /api/v3/chat/conversations', 'chat store 30 s + fallback + chat events', store + slow, store + fast + eventsPerMin / 3],
    ['GET /api/v3/messages?isRead=false', 'fallback, 5 s -> 30 s, per 50 unread', slow, fast],
    ['GET /api/v3/orders?status=pending', 'fallback, 5 s -> 30 s', slow, fast],
    ['GET /api/v3/messages (list page)', 'inbox store, every 15th event', 0, eventsPerMin / 15],
  ];
}

const EVENTS = [
  (n) => ({ event: 'new_order', persist: 'order', data: { orderTitle: `鲜牛奶 ${1 + (n % 5)} 箱` } }),
  (n) => ({ event: 'notification', persist: 'inbox', data: { title: '社区公告', content: `第 ${n} 号公告：本周六上午开展垃圾分类宣传` } }),
  () => ({ event: 'chat', persist: 'chat', data: { content: '请问什么时候送到？' } }),
];

/** Resolves once the page has no bridge call waiting for its answer, twice in a row. */
async function settle(page) {
  let last = -1;
  for (let i = 0; i < 500; i++) {
    const { open, calls } = await page.evaluate(() => ({ open: window.__bench.open.size, calls: window.__bench.calls }));
    if (open === 0 && calls === last) return;
    last = open === 0 ? calls : -1;
    await delay(2);
  }
  throw new Error('the page did not settle');
}

/** Records the page's bridge calls: open ones, and every HTTP request with its simulated time. */
function watchBridge(page) {
  return page.evaluate(() => {
    const bench = { open: new Set(), calls: 0, sent: [] };
    window.__bench = bench;
    document.addEventListener('quenmar-ipc', (e) => {
      const { id, cmd, args } = JSON.parse(e.detail);
      bench.open.add(id);
      bench.calls++;
      if (cmd === 'plugin:http|fetch') bench.sent.push({ method: args.clientConfig.method, url: args.clientConfig.url, at: Date.now() });
    });
    document.addEventListener('quenmar-ipc-reply', (e) => bench.open.delete(JSON.parse(e.detail).id));
  });
}

async function simulate(rig, { minutes, everyMs }) {
  await rig.control('POST', '/__test/reset');
  const p = await rig.openPage({ token: await rig.stationToken(), clock: true });
  const { page } = p;
  try {
    await watchBridge(page);
    const now = () => page.evaluate(() => Date.now());
    const start = await now();
    await page.evaluate(async () => (await window.__quenmarStream.loadWorkbench()).startStores());
    await p.waitOpen();
    const end = start + minutes * 60_000;
    let nextPing = start + KEEP_ALIVE_MS;
    let nextEvent = everyMs ? start + everyMs : Infinity;
    let pushed = 0;
    let t = start;
    for (let step = 1; t < end; step++) {
      await page.clock.runFor(STEP_MS);
      t = await now();
      if (t >= nextPing) {
        await rig.control('POST', '/__test/stream/push', { raw: 'ping' });
        nextPing += KEEP_ALIVE_MS;
      }
      if (t >= nextEvent) {
        await rig.control('POST', '/__test/stream/push', EVENTS[pushed % EVENTS.length](pushed));
        pushed++;
        nextEvent += everyMs;
        await page.waitForFunction((n) => window.__quenmarStream.queuedAt.length >= n, pushed, { timeout: 5_000 });
      }
      await settle(page);
      if (step % 300 === 0) process.stderr.write('.');
    }
    const sent = await page.evaluate(() => window.__bench.sent);
    const tally = (from) => {
      const counts = new Map();
      for (const s of sent) if (s.at >= from) counts.set(endpoint(s.method, s.url), (counts.get(endpoint(s.method, s.url)) ?? 0) + 1);
      return counts;
    };
    const streams = p.consoleLines.filter((l) => l.includes('[sse] 连接通知流:')).length;
    const silences = p.consoleLines.filter((l) => l.includes('心跳超时')).length;
    return {
      minutes: (t - start) / 60_000,
      steadyMinutes: (t - start - WARM_UP_MS) / 60_000,
      all: tally(start),
      steady: tally(start + WARM_UP_MS),
      pushed,
      streams,
      silences,
    };
  } finally {
    await p.context.close();
  }
}

async function memory(rig, count) {
  await rig.control('POST', '/__test/reset');
  const p = await rig.openPage({ token: await rig.stationToken() });
  const { page } = p;
  const polls = () => p.consoleLines.filter((l) => l.includes('[sse] 轮询完成')).length;
  try {
    await page.evaluate(async () => {
      window.__workbench = await window.__quenmarStream.loadWorkbench();
      window.__workbench.startStores();
    });
    await p.waitOpen();
    while (polls() < 1) await delay(50);
    // The lists as the notification centre and the chat page load them.
    await page.evaluate(async () => {
      await window.__workbench.useNotificationStore.getState().fetchNotifications({ page: 1, pageSize: 20 });
      await window.__workbench.useChatStore.getState().fetchConversations();
    });
    const cdp = await page.context().newCDPSession(page);
    // The stand-in's call log, the harness's queue record and the console are test machinery.
    const heap = async () => {
      await page.evaluate(() => {
        window.__quenmarStandin.calls.length = 0;
        window.__quenmarStream.queuedAt.length = 0;
      });
      await cdp.send('Runtime.discardConsoleEntries');
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    const sizes = () =>
      page.evaluate(() => {
        const { stream, usePopupStore } = window.__quenmarStream;
        const { useNotificationStore, useChatStore } = window.__workbench;
        const inbox = useNotificationStore.getState();
        return {
          ...stream.notificationStreamSizes(),
          notifications: inbox.notifications.length,
          total: inbox.total,
          unreadCount: inbox.unreadCount,
          sseEventCount: inbox.sseEventCount,
          conversationsLoaded: useChatStore.getState().conversations.length,
          popups: usePopupStore.getState().items.length,
        };
      });
    const before = await heap();
    const sizesBefore = await sizes();
    process.stderr.write(`\n${count} inbox messages `);
    for (let i = 0; i < count; i += FLOOD_BATCH) {
      await Promise.all(
        Array.from({ length: Math.min(FLOOD_BATCH, count - i) }, (_, k) =>
          rig.control('POST', '/__test/stream/push', { event: 'notification', persist: 'inbox', data: { title: '社区公告', content: `第 ${i + k + 1} 号公告` } }),
        ),
      );
      if (i % 1000 === 0) {
        process.stderr.write('.');
        await page.evaluate(() => {
          window.__quenmarStandin.calls.length = 0;
          window.__quenmarStream.queuedAt.length = 0;
        });
      }
    }
    await page.waitForFunction((n) => window.__workbench.useNotificationStore.getState().sseEventCount >= n, count, { timeout: 120_000 });
    // Until a fallback cycle finds nothing new: the seen set has met every message by then.
    const flooded = p.consoleLines.length;
    const quiet = () => p.consoleLines.slice(flooded).some((l) => /\[sse\] 轮询完成，已处理: 0 /.test(l));
    for (const end = Date.now() + 120_000; !quiet(); await delay(100)) {
      if (Date.now() > end) throw new Error('the fallback never went quiet after the flood');
    }
    const after = await heap();
    return { before, after, sizesBefore, sizesAfter: await sizes() };
  } finally {
    await p.context.close();
  }
}

const rate = (counts, key, minutes) => (counts.get(key) ?? 0) / minutes;
const f1 = (n) => n.toFixed(1).padStart(6);
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

async function main() {
  const rig = await startRig();
  try {
    const delays = await (async () => {
      const p = await rig.openPage();
      try {
        return await p.page.evaluate(async () => [...(await window.__quenmarStream.loadWorkbench()).POLL_DELAYS_MS]);
      } finally {
        await p.context.close();
      }
    })();
    process.stderr.write(`idle client, ${MINUTES} simulated minutes `);
    const idle = await simulate(rig, { minutes: MINUTES, everyMs: 0 });
    process.stderr.write(`\nbusy stream (an event every ${EVERY_S} s), ${MINUTES} simulated minutes `);
    const busy = await simulate(rig, { minutes: MINUTES, everyMs: EVERY_S * 1000 });
    const mem = await memory(rig, INBOX);
    process.stderr.write('\n');

    const eventsPerMin = 60 / EVERY_S;
    const rows = documented(eventsPerMin);
    const seenKeys = new Set([...idle.all.keys(), ...busy.all.keys()]);
    for (const key of seenKeys) if (!rows.some(([k]) => k === key)) rows.push([key, '(not in the documented cadences)', NaN, NaN]);
    const width = Math.max(...rows.map(([k]) => k.length));
    const who = Math.max(...rows.map(([, w]) => w.length));

    console.log('polling (browser tier: Chromium + host stand-in + demo back end; fake clock, 1 s steps)');
    console.log(`  back-off table in the stores' code: ${delays.map((d) => d / 1000).join(', ')} s`);
    console.log(`  requests per minute, ${MINUTES} simulated minutes; "steady" leaves out the first ${WARM_UP_MS / 60_000}; "doc" is what the documented intervals give`);
    console.log(`  ${'endpoint'.padEnd(width)}  ${'sent by'.padEnd(who)}   idle steady    doc   busy steady    doc`);
    const line = (all, steady, doc) => `${f1(all)} ${f1(steady)} ${Number.isNaN(doc) ? '     -' : f1(doc)}`;
    let docIdle = 0;
    let docBusy = 0;
    for (const [key, w, dIdle, dBusy] of rows) {
      if (!Number.isNaN(dIdle)) docIdle += dIdle;
      if (!Number.isNaN(dBusy)) docBusy += dBusy;
      console.log(
        `  ${key.padEnd(width)}  ${w.padEnd(who)} ${line(rate(idle.all, key, idle.minutes), rate(idle.steady, key, idle.steadyMinutes), dIdle)}` +
          ` ${line(rate(busy.all, key, busy.minutes), rate(busy.steady, key, busy.steadyMinutes), dBusy)}`,
      );
    }
    const sum = (counts) => [...counts.values()].reduce((a, b) => a + b, 0);
    console.log(
      `  ${'all requests'.padEnd(width)}  ${''.padEnd(who)} ${f1(sum(idle.all) / idle.minutes)} ${f1(sum(idle.steady) / idle.steadyMinutes)} ${f1(docIdle)}` +
        ` ${f1(sum(busy.all) / busy.minutes)} ${f1(sum(busy.steady) / busy.steadyMinutes)} ${f1(docBusy)}`,
    );
    console.log(`  stream connections: idle ${idle.streams}, busy ${busy.streams}; silence reconnects: idle ${idle.silences}, busy ${busy.silences}; events pushed in the busy run: ${busy.pushed}`);

    const s0 = mem.sizesBefore;
    const s1 = mem.sizesAfter;
    console.log(`memory after ${INBOX} inbox messages on the stream (real clock; stores started, inbox page and conversations loaded; until a fallback cycle finds nothing new)`);
    console.log(`  JS heap after GC: before ${mib(mem.before)}, after ${mib(mem.after)}`);
    console.log(`  inbox store: loaded list ${s0.notifications} -> ${s1.notifications} (total ${s0.total} -> ${s1.total}), unreadCount ${s0.unreadCount} -> ${s1.unreadCount}, stream events ${s0.sseEventCount} -> ${s1.sseEventCount}`);
    const dispatched = s1.sseEventCount - s0.sseEventCount;
    console.log(`  alerts dispatched for the ${INBOX} messages: ${dispatched} (${dispatched - INBOX} more than once)`);
    console.log(`  chat store: conversations ${s0.conversationsLoaded} -> ${s1.conversationsLoaded}; pop-up queue ${s0.popups} -> ${s1.popups}`);
    console.log(`  stream client sets: dispatched keys ${s0.dispatchedKeys} -> ${s1.dispatchedKeys}, seen inbox ids ${s0.seenInboxIds} -> ${s1.seenInboxIds}, seen order ids ${s0.seenOrderIds} -> ${s1.seenOrderIds}, conversations ${s0.conversations} -> ${s1.conversations}`);
  } finally {
    await rig.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
