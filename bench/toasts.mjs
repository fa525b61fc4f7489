// Toast figures of the host against the recording notification server of the desktop tests:
// show_notification invoked in the page -> Notify at the server, ActionInvoked -> the window
// active again (p50, p95 over N toasts), and the host's threads and memory after 1,000 toasts
// that nobody answers. Prints figures only: no thresholds, no verdict.
//   node bench/toasts.mjs [--toasts N] [--unanswered M]
import fs from 'node:fs';
import { setTimeout as delay } from 'node:timers/promises';
import { hostAvailable, launchHost, startDbusSession, startXvfb } from '../tests/desktop/harness.mjs';
import { appReady, hostCall } from '../tests/desktop/bridge.mjs';
import { startNotificationServer } from '../tests/desktop/notification-server.mjs';
import { percentile } from './stats.mjs';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const n = Number(process.argv[i + 1]);
  if (!Number.isInteger(n) || n < 1) {
    console.error(`usage: node bench/toasts.mjs [--toasts N] [--unanswered M]`);
    process.exit(2);
  }
  return n;
}

const TOASTS = arg('--toasts', 100);
const UNANSWERED = arg('--unanswered', 1000);
const SETTLE_MS = 1_000; // after hiding, before the next toast: a window that has been away a while

function procStatus(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))[1]);
  return { threads: field('Threads'), rssKiB: field('VmRSS') };
}

const fmt = (ms) => `${ms.toFixed(1)} ms`;

async function main() {
  if (!hostAvailable()) throw new Error('build/quenmar is missing: build the host first');
  const xvfb = await startXvfb();
  const bus = await startDbusSession();
  let server;
  let host;
  try {
    server = await startNotificationServer(bus.address);
    host = await launchHost({ env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address } });
    const { page } = host;
    await appReady(page);
    await page.evaluate(() => {
      window.__focusedAt = null;
      window.addEventListener('focus', () => { window.__focusedAt = performance.timeOrigin + performance.now(); });
    });

    const toNotify = [];
    const toActive = [];
    process.stderr.write(`${TOASTS} answered toasts `);
    for (let i = 1; i <= TOASTS; i++) {
      await hostCall(page, 'hide_window');
      await delay(SETTLE_MS);
      await page.evaluate(() => { window.__focusedAt = null; });
      const invokedAt = await page.evaluate(async (i) => {
        const t = performance.timeOrigin + performance.now();
        document.dispatchEvent(new CustomEvent('quenmar-ipc', {
          detail: JSON.stringify({ id: 1.5e9 + i, cmd: 'show_notification', args: { title: `订单 ${i}`, body: 'bench' } }),
        }));
        return t;
      }, i);
      const n = await server.nextNotify(i);
      toNotify.push(n.t - invokedAt);
      const before = server.proc.stream('stdout').length;
      server.invoke(n.id);
      const done = JSON.parse(await server.proc.waitForLine(/"cmd": "invoke"/, 5_000, { since: before, streams: ['stdout'] }));
      await page.waitForFunction(() => window.__focusedAt !== null && document.hasFocus(), { timeout: 5_000, polling: 5 });
      toActive.push((await page.evaluate(() => window.__focusedAt)) - done.t);
      if (i % 10 === 0) process.stderr.write('.');
    }
    process.stderr.write('\n');

    const idle = procStatus(host.proc.pid);
    process.stderr.write(`${UNANSWERED} unanswered toasts\n`);
    for (let i = 0; i < UNANSWERED; i += 100) {
      await Promise.all(Array.from({ length: Math.min(100, UNANSWERED - i) }, (_, k) =>
        hostCall(page, 'show_notification', { title: `未处理 ${i + k}`, body: 'bench' }, { timeout: 30_000 })));
    }
    await server.nextNotify(TOASTS + UNANSWERED, 60_000);
    await delay(2_000);
    const loaded = procStatus(host.proc.pid);

    console.log(`show_notification -> Notify at the server (${TOASTS} toasts): p50 ${fmt(percentile(toNotify, 50))}, p95 ${fmt(percentile(toNotify, 95))}`);
    console.log(`ActionInvoked -> window active (${TOASTS} toasts): p50 ${fmt(percentile(toActive, 50))}, p95 ${fmt(percentile(toActive, 95))}`);
    console.log(`host threads: ${idle.threads} before, ${loaded.threads} after ${UNANSWERED} unanswered toasts`);
    console.log(`host resident memory: ${(idle.rssKiB / 1024).toFixed(1)} MiB before, ${(loaded.rssKiB / 1024).toFixed(1)} MiB after ${UNANSWERED} unanswered toasts`);
  } finally {
    await host?.stop();
    await server?.stop();
    await bus.stop();
    await xvfb.stop();
  }
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exitCode = 1;
});
