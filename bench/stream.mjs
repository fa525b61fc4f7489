// Alert latency and memory of the web workbench's notification stream, in the browser test
// tier (Debian's Chromium driven by Playwright, the host stand-in, the demo back end), not the
// desktop host: time from the demo back end writing an event to the page's show_notification
// call (window in the background) and to the pop-up card being queued (foreground), p50 and
// p95 over N events each; then the page's JS heap after M more events, with the sizes of the
// de-duplication sets. Prints figures only: no thresholds, no verdict.
//   node bench/stream.mjs [--events N] [--flood M]
import { startRig } from '../web/e2e/streamrig.mjs';
import { percentile } from './stats.mjs';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const n = Number(process.argv[i + 1]);
  if (!Number.isInteger(n) || n < 1) {
    console.error('usage: node bench/stream.mjs [--events N] [--flood M]');
    process.exit(2);
  }
  return n;
}

const EVENTS = arg('--events', 200);
const FLOOD = arg('--flood', 10_000);
const FLOOD_BATCH = 50;

const fmt = (ms) => `${ms.toFixed(1)} ms`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

let sequence = 0;

async function main() {
  const rig = await startRig();
  try {
    const p = await rig.openPage({ token: await rig.stationToken() });
    const { page } = p;
    // Times of the toast requests as the page hands them to the host.
    await page.evaluate(() => {
      window.__toastAt = [];
      document.addEventListener('quenmar-ipc', (e) => {
        const { cmd, args } = JSON.parse(e.detail);
        if (cmd === 'show_notification') window.__toastAt.push({ title: args.title, at: performance.timeOrigin + performance.now() });
      });
    });
    await p.connect();
    await p.waitOpen();

    const push = async (type) => {
      const n = ++sequence;
      const title = `bench ${n}`;
      const { writtenAt } = await rig.control('POST', '/__test/stream/push', {
        event: type, data: { title, content: `event ${n}`, notificationId: `bench-${n}` },
      });
      return { title, writtenAt };
    };
    const arrival = (kind, title) =>
      page
        .waitForFunction(([k, t]) => (k === 'toast' ? window.__toastAt : window.__quenmarStream.queuedAt).find((x) => x.title === t)?.at, [kind, title])
        .then((handle) => handle.jsonValue());

    process.stderr.write(`${EVENTS} foreground events `);
    const toPopup = [];
    for (let i = 0; i < EVENTS; i++) {
      const { title, writtenAt } = await push('system');
      toPopup.push((await arrival('popup', title)) - writtenAt);
      if (i % 20 === 0) process.stderr.write('.');
    }
    await p.setWindow({ minimized: true });
    process.stderr.write(`\n${EVENTS} background events `);
    const toToast = [];
    for (let i = 0; i < EVENTS; i++) {
      const { title, writtenAt } = await push('system');
      toToast.push((await arrival('toast', title)) - writtenAt);
      if (i % 20 === 0) process.stderr.write('.');
    }
    await p.setWindow({ minimized: false });

    const cdp = await page.context().newCDPSession(page);
    // The stand-in's and the harness's own records are test machinery, not the page's state.
    const clearRecords = () => page.evaluate(() => {
      window.__quenmarStandin.calls.length = 0;
      window.__quenmarStream.queuedAt.length = 0;
      window.__toastAt.length = 0;
    });
    const heap = async () => {
      await clearRecords();
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    const before = await heap();
    process.stderr.write(`\n${FLOOD} more events `);
    for (let i = 0; i < FLOOD; i += FLOOD_BATCH) {
      await Promise.all(Array.from({ length: Math.min(FLOOD_BATCH, FLOOD - i) }, () => push('system')));
      if (i % 1000 === 0) {
        process.stderr.write('.');
        await clearRecords();
      }
    }
    const last = `bench ${sequence}`;
    await page.waitForFunction((t) => window.__quenmarStream.usePopupStore.getState().items.some((x) => x.title === t), last, { timeout: 120_000 });
    const afterFlood = await heap();
    const sizes = await page.evaluate(() => ({
      ...window.__quenmarStream.stream.notificationStreamSizes(),
      popups: window.__quenmarStream.usePopupStore.getState().items.length,
    }));
    process.stderr.write('\n');

    console.log('notification stream (browser tier: Chromium + host stand-in + demo back end)');
    console.log(`  event written -> pop-up queued   (foreground, ${EVENTS}): p50 ${fmt(percentile(toPopup, 50))}  p95 ${fmt(percentile(toPopup, 95))}`);
    console.log(`  event written -> show_notification (background, ${EVENTS}): p50 ${fmt(percentile(toToast, 50))}  p95 ${fmt(percentile(toToast, 95))}`);
    console.log(`  JS heap after GC: before ${mib(before)}, after ${FLOOD} more events ${mib(afterFlood)}`);
    console.log(`  bounded sets: dispatched keys ${sizes.dispatchedKeys}, seen inbox ids ${sizes.seenInboxIds}, seen order ids ${sizes.seenOrderIds}, conversations ${sizes.conversations}; pop-up queue ${sizes.popups}`);
    await p.context.close();
  } finally {
    await rig.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
