// Requests per second and latency of GET /api/v3/health through the host's HTTP facility
// (plugin:http fetch + fetch_send + fetch_read_body over the page's bridge events, the path every
// API call of the workbench takes), beside the web view's own fetch() to the same URL, in the
// same host run against the demo back end. Prints figures only: no thresholds, no verdict.
//   node bench/http.mjs [--requests N]
import { setTimeout as delay } from 'node:timers/promises';
import {
  hostAvailable,
  hostBinary,
  launchHost,
  startDbusSession,
  startDemoBackend,
  startKeyring,
  startXvfb,
} from '../tests/desktop/harness.mjs';
import { BACKEND_PORT } from './backend-port.mjs'; // the back-end origin compiled into the host's allow-list
import { percentile } from './stats.mjs';

const PATH = '/api/v3/health';
const WARMUP = 100;
const BLOCK = 250; // requests per page.evaluate; host and page blocks alternate
const CALL_TIMEOUT_MS = 5_000;
const FIRST_ID = 1.5e9; // far above the ids the page's own bridge hands out

function usage(message) {
  if (message) console.error(`http.mjs: ${message}`);
  console.error('usage: node bench/http.mjs [--requests N]');
  process.exit(2);
}

function parseArgs(argv) {
  let requests = 1000;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    let value;
    if (a === '--requests') value = argv[++i];
    else if (a.startsWith('--requests=')) value = a.slice('--requests='.length);
    else if (a === '-h' || a === '--help') usage();
    else usage(`unknown argument ${a}`);
    if (!/^\d+$/.test(value ?? '') || Number(value) < 1) usage('--requests needs a positive integer');
    requests = Number(value);
  }
  return { requests };
}

// Runs in the page: `count` sequential requests through the host facility, with the headers
// the API client sends. Returns each request's time in ms (until the body is parsed).
function timeHostRequests({ count, url, firstId, timeoutMs }) {
  let id = firstId;
  const call = (cmd, args) =>
    new Promise((resolve, reject) => {
      const mine = id++;
      const cleanup = () => {
        clearTimeout(timer);
        document.removeEventListener('quenmar-ipc-reply', onReply);
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(new Error(`no reply to ${cmd} within ${timeoutMs} ms`));
      }, timeoutMs);
      function onReply(event) {
        let message;
        try {
          message = JSON.parse(event.detail);
        } catch {
          return;
        }
        if (message?.id !== mine) return; // the page's own traffic
        cleanup();
        if (message.ok === true) resolve(message.value);
        else reject(new Error(`${cmd}: ${JSON.stringify(message.error)}`));
      }
      document.addEventListener('quenmar-ipc-reply', onReply);
      document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail: JSON.stringify({ id: mine, cmd, args }) }));
    });
  return (async () => {
    const times = [];
    const started = performance.now();
    for (let i = 0; i < count; i++) {
      const t0 = performance.now();
      const rid = await call('plugin:http|fetch', {
        clientConfig: { method: 'GET', url, headers: [['content-type', 'application/json']], data: null },
      });
      const head = await call('plugin:http|fetch_send', { rid });
      if (head.status !== 200) throw new Error(`host facility: status ${head.status}`);
      let text = '';
      for (;;) {
        const chunk = await call('plugin:http|fetch_read_body', { rid: head.rid });
        text += atob(chunk.data);
        if (chunk.done) break;
      }
      JSON.parse(text);
      times.push(performance.now() - t0);
    }
    return { times, wallMs: performance.now() - started, nextId: id };
  })();
}

// Runs in the page: the same requests with the web view's own fetch().
async function timePageFetches({ count, url }) {
  const times = [];
  const started = performance.now();
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    const res = await fetch(url, { headers: { 'Content-Type': 'application/json' } });
    if (res.status !== 200) throw new Error(`page fetch: status ${res.status}`);
    await res.json();
    times.push(performance.now() - t0);
  }
  return { times, wallMs: performance.now() - started };
}

function printTable(rows) {
  const header = ['figure', 'requests/s', 'p50 ms', 'p99 ms', 'requests'];
  const cells = rows.map((r) => [
    r.name,
    ((r.times.length / r.wallMs) * 1000).toFixed(0),
    percentile(r.times, 50).toFixed(2),
    percentile(r.times, 99).toFixed(2),
    String(r.times.length),
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => c[i].length)));
  const line = (c) => c.map((v, i) => (i === 0 ? v.padEnd(widths[i]) : v.padStart(widths[i]))).join('  ').trimEnd();
  console.log(line(header));
  for (const c of cells) console.log(line(c));
}

const log = (message) => process.stderr.write(`${message}\n`);

async function main() {
  const { requests } = parseArgs(process.argv.slice(2));
  if (!hostAvailable()) throw new Error(`host binary not found or not executable: ${hostBinary()} (build it first)`);
  const watchdog = setTimeout(() => {
    log('bench: still running after 10 minutes, giving up');
    process.exit(1); // the harness's exit hook kills every process group still alive
  }, 10 * 60_000);
  watchdog.unref();

  const stops = [];
  try {
    const xvfb = await startXvfb();
    stops.push(() => xvfb.stop());
    const bus = await startDbusSession();
    stops.push(() => bus.stop());
    const keyring = await startKeyring(bus.env);
    stops.push(() => keyring.stop());
    const backend = await startDemoBackend({ port: BACKEND_PORT });
    stops.push(() => backend.stop());
    const host = await launchHost({ env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address } });
    stops.push(() => host.stop());
    const url = `${backend.origin}${PATH}`;

    // The page is up once its bridge answers.
    for (let tries = 0; ; tries++) {
      const ok = await host.page
        .evaluate(timeHostRequests, { count: 1, url, firstId: FIRST_ID - 1000 + tries, timeoutMs: 2_000 })
        .then(() => true, () => false);
      if (ok) break;
      if (tries > 100) throw new Error('the page bridge never answered');
      await delay(200);
    }

    let nextId = FIRST_ID;
    const viaHost = { name: `GET ${PATH} via the host facility`, times: [], wallMs: 0 };
    const viaPage = { name: `GET ${PATH} via the web view's fetch()`, times: [], wallMs: 0 };
    const hostBlock = async (count, into) => {
      const r = await host.page.evaluate(timeHostRequests, { count, url, firstId: nextId, timeoutMs: CALL_TIMEOUT_MS });
      nextId = r.nextId;
      if (into) {
        into.times.push(...r.times);
        into.wallMs += r.wallMs;
      }
    };
    const pageBlock = async (count, into) => {
      const r = await host.page.evaluate(timePageFetches, { count, url });
      if (into) {
        into.times.push(...r.times);
        into.wallMs += r.wallMs;
      }
    };

    log(`warm-up: ${WARMUP} requests each way`);
    await hostBlock(WARMUP);
    await pageBlock(WARMUP);
    while (viaHost.times.length < requests) {
      const n = Math.min(BLOCK, requests - viaHost.times.length);
      await hostBlock(n, viaHost);
      await pageBlock(n, viaPage);
      log(`${viaHost.times.length}/${requests} requests each way`);
    }
    printTable([viaHost, viaPage]);
  } finally {
    for (const stop of stops.reverse()) await stop().catch(() => {});
  }
}

main().catch((err) => {
  console.error(err?.stack ?? String(err));
  process.exit(1);
});
