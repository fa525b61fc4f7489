// Per page: time from navigation to the page's content painted with the demo back end's seeded
// data, in the real host, in the host's engine on its own and in Chromium (both with the host
// stand-in), and the brotli size of the page's lazy chunk; then the whole script payload and the
// entry chunk. Prints figures only.
//   node bench/pages.mjs [--runs N]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';
import {
  hostAvailable, launchHost, startDbusSession, startDemoBackend, startKeyring, startXvfb,
} from '../tests/desktop/harness.mjs';
import { appReady, backendToken, hostCall } from '../tests/desktop/bridge.mjs';
import { launchChromium } from '../web/e2e/browser.mjs';
import { DIST, requireDist } from '../web/e2e/paths.mjs';
import { openSameEngine, sameEngineAvailable } from './same-engine.mjs';
import { serveWithStandin } from './standin-server.mjs';
import { BACKEND_PORT, BUILT_ORIGIN } from './backend-port.mjs';
import { median } from './stats.mjs';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const n = Number(process.argv[i + 1]);
  if (!Number.isInteger(n) || n < 1) {
    console.error('usage: node bench/pages.mjs [--runs N]');
    process.exit(2);
  }
  return n;
}

const RUNS = arg('--runs', 5);
const SHELL = '[data-testid="main-layout"]';

// Demo accounts by role (tools/demo-backend/state.mjs).
export const PHONES = {
  station: '13800000001',
  community: '13800000002',
  region: '13800000003',
  admin: '13800000004',
};

// path, the page's chunk, the account, and what shows the seeded content: a selector, or a text.
export const PAGES = [
  { path: '/', chunk: 'StationHomePage', as: 'station', text: '¥8,230.50' },
  { path: '/orders', chunk: 'OrdersHubPage', as: 'station', ready: '.ant-tabs-content-active [data-testid="hub-row"]' },
  { path: '/orders/1029', chunk: 'OrderDetailPage', as: 'station', text: '家政保洁 2 小时' },
  { path: '/entrust/7009', chunk: 'EntrustDetailPage', as: 'station', text: '进口燕麦片' },
  { path: '/notifications', chunk: 'NotificationCenterPage', as: 'station', ready: '[data-testid="notification-item"]' },
  { path: '/chat', chunk: 'ChatListPage', as: 'station', ready: '[data-testid="conversation-item"]' },
  { path: '/chat/3001', chunk: 'ChatConversationPage', as: 'station', ready: '[data-testid="chat-message"]' },
  { path: '/settings', chunk: 'SettingsPage', as: 'station', text: 'v6.1.68' },
  { path: '/profile', chunk: 'ProfilePage', as: 'station', ready: 'input[placeholder="您的昵称"][value="张站长"]' },
  { path: '/covered-communities', chunk: 'CoveredCommunitiesPage', as: 'station', text: '珞珈山庄' },
  { path: '/region-dashboard', chunk: 'RegionDashboardPage', as: 'region', text: 'SO202412010003' },
  { path: '/station-approval', chunk: 'StationApprovalPage', as: 'region', text: '东湖五号站' },
  { path: '/community/dashboard', chunk: 'CommunityDashboardPage', as: 'community', ready: 'ul[aria-label="最近入驻成员"] li' },
  { path: '/community/members', chunk: 'CommunityMembersPage', as: 'community', text: '共 27 名成员' },
  { path: '/community/review', chunk: 'CommunityReviewPage', as: 'community', text: '3 号楼电梯又停了' },
  { path: '/community/settings', chunk: 'CommunitySettingsPage', as: 'community', text: '社区 ID：201' },
  { path: '/admin/regions', chunk: 'AdminRegionsPage', as: 'admin', text: '城东运营区' },
  { path: '/admin/regions/1', chunk: 'AdminRegionDetailPage', as: 'admin', text: '编辑区域: 城东运营区' },
  { path: '/admin/users', chunk: 'AdminUsersPage', as: 'admin', text: '13800000004' },
  { path: '/admin/community-access', chunk: 'AdminCommunityAccessPage', as: 'admin', text: '东湖花园' },
  { path: '/admin/orders', chunk: 'AdminOrdersPage', as: 'admin', text: 'QM20261201007001' },
  { path: '/admin/settlements', chunk: 'AdminSettlementsPage', as: 'admin', text: 'JS202600009001' },
  { path: '/admin/finance-dashboard', chunk: 'AdminFinanceDashboardPage', as: 'admin', text: 'NF2026010500001' },
  { path: '/admin/config', chunk: 'AdminConfigCenterPage', as: 'admin', text: '开通线下支付' },
  { path: '/admin/finance', chunk: 'AdminFinanceRulesPage', as: 'admin', ready: '#settlementConfig_goodsPlatformServiceFeeRate[value="6.00"]' },
  { path: '/admin/flags', chunk: 'AdminFeatureFlagsPage', as: 'admin', ready: '[data-testid="flag-commerceTrade"] .ant-switch-checked' },
  { path: '/admin/rules', chunk: 'AdminPlatformRulesPage', as: 'admin', ready: '#maxOrders[value="200"]' },
  { path: '/admin/global', chunk: 'AdminGlobalConfigPage', as: 'admin', ready: '#stationExpiryMonths[value="12"]' },
  { path: '/admin/logs', chunk: 'AdminAuditLogPage', as: 'admin', text: '共 50 条' },
  { path: '/admin/home-decoration', chunk: 'HomeDecorationPage', as: 'admin', ready: '#decoration-heroTitle[value="邻里生活圈"]' },
  { path: '/admin/recommend-tags', chunk: 'AdminRecommendTagsPage', as: 'admin', text: '新鲜果蔬' },
  { path: '/admin/legal-config', chunk: 'AdminLegalConfigPage', as: 'admin', text: '"serviceAgreement"' },
  { path: '/admin/help-center', chunk: 'AdminHelpCenterPage', as: 'admin', text: '"contactInfo"' },
  { path: '/admin/entry-config', chunk: 'AdminEntryConfigPage', as: 'admin', text: '跑腿代办' },
  { path: '/admin/contact-config', chunk: 'AdminContactConfigPage', as: 'admin', ready: '#serviceWechat[value="orvane_service"]' },
];

// Runs in the page: client-side navigation through the router's popstate listener, then the time
// until the selector is in the DOM and a frame has been painted after it.
export function navigateAndTime({ to, ready, text }) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const limit = setTimeout(() => reject(new Error(`${ready ?? text} not shown on ${to} within 20 s`)), 20_000);
    const shown = () => (ready ? document.querySelector(ready) !== null : document.body.textContent.includes(text));
    // A mark the page left shows already (the shell's own text) would time one frame.
    if (shown()) {
      clearTimeout(limit);
      reject(new Error(`${ready ?? text} shows before the navigation to ${to}: not a mark of that page's content`));
      return;
    }
    const check = () => {
      if (location.pathname === to && shown()) {
        clearTimeout(limit);
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
        return true;
      }
      return false;
    };
    const observer = new MutationObserver(() => {
      if (check()) observer.disconnect();
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
    history.pushState({}, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
    if (check()) observer.disconnect();
  });
}

// Back to a page that is not measured, so each run loads the measured page afresh.
export async function away(page) {
  await page.evaluate(() => {
    history.pushState({}, '', '/station-guide');
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
  await new Promise((r) => setTimeout(r, 300));
}

async function measure(page, entry) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    await away(page);
    times.push(await page.evaluate(navigateAndTime, { to: entry.path, ready: entry.ready, text: entry.text }));
  }
  return times;
}

// Measures every page of the account `as` on an open, logged-in page, into results[path][column].
async function measurePages(page, as, column, results) {
  for (const entry of PAGES.filter((p) => p.as === as)) {
    process.stderr.write(`${column} ${entry.path}\n`);
    try {
      results.set(entry.path, { ...results.get(entry.path), [column]: await measure(page, entry) });
    } catch (err) {
      console.error(`${column} ${entry.path}: ${err.message}`);
    }
  }
}

// The host and the engine on its own, one account after the other under one X server.
async function desktopPart(results) {
  const xvfb = await startXvfb();
  let bus;
  let keyring;
  let backend;
  try {
    bus = await startDbusSession();
    keyring = await startKeyring(bus.env);
    backend = await startDemoBackend({ port: BACKEND_PORT });
    const env = { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
    for (const as of new Set(PAGES.map((p) => p.as))) {
      const host = await launchHost({ env });
      try {
        await appReady(host.page);
        const set = await hostCall(host.page, 'set_token', { token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }) });
        if (!set.ok) throw new Error(`set_token: ${JSON.stringify(set)}`);
        await host.page.reload({ waitUntil: 'load' });
        await host.page.waitForSelector(SHELL, { timeout: 30_000 });
        await measurePages(host.page, as, 'host', results);
      } finally {
        await host.stop();
      }
      if (!sameEngineAvailable()) continue;
      const engine = await openSameEngine({
        env,
        state: { token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }), focused: true, minimized: false },
        pathname: '/station-guide',
      });
      try {
        await engine.page.waitForSelector(SHELL, { timeout: 30_000 });
        await measurePages(engine.page, as, 'engine', results);
      } finally {
        await engine.stop();
      }
    }
  } finally {
    await backend?.stop();
    await keyring?.stop();
    await bus?.stop();
    await xvfb.stop();
  }
}

async function browserPart(results) {
  const backend = await startDemoBackend({ port: BACKEND_PORT });
  let browser;
  try {
    browser = await launchChromium();
    for (const as of new Set(PAGES.map((p) => p.as))) {
      // Served as for the engine on its own, so the two differ in the engine only.
      const pages = await serveWithStandin(DIST, {
        token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }), focused: true, minimized: false,
      }, { http: 'page' });
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const page = await context.newPage();
        page.setDefaultTimeout(30_000);
        await page.goto(`${pages.origin}/station-guide`, { waitUntil: 'load' });
        await page.waitForSelector(SHELL);
        await measurePages(page, as, 'chromium', results);
      } finally {
        await context.close();
        await pages.close();
      }
    }
  } finally {
    await browser?.close();
    await backend.stop();
  }
}

function brotliSize(file) {
  return zlib.brotliCompressSync(fs.readFileSync(file), {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 },
  }).length;
}

function chunkSizes() {
  const dir = path.join(DIST, 'assets');
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.js'));
  const sizes = new Map(files.map((f) => [f, brotliSize(path.join(dir, f))]));
  const entry = files.find((f) => /^index-[\w-]+\.js$/.test(f));
  return { sizes, entry, total: [...sizes.values()].reduce((a, b) => a + b, 0) };
}

async function main() {
  requireDist();
  const { sizes, entry, total } = chunkSizes();
  const results = new Map();
  let failed = false;
  const parts = [() => browserPart(results)];
  if (hostAvailable()) parts.unshift(() => desktopPart(results));
  else console.error('build/quenmar is missing: host figures are not measured');
  if (!sameEngineAvailable()) console.error('build/quenmar-engine-page is missing (a build with -DQUENMAR_TEST_HOOKS=ON): same-engine figures are not measured');
  for (const part of parts) {
    try {
      await part();
    } catch (err) {
      failed = true;
      console.error(err.stack ?? String(err));
    }
  }

  const ms = (values) => (values ? `${median(values).toFixed(1)}`.padStart(8) : 'n/a'.padStart(8));
  const ratio = (a, b) => (a && b ? (median(a) / median(b)).toFixed(2) : 'n/a').padStart(7);
  const ratios = { host: [], engine: [], share: [] };
  console.log(`navigation -> content painted, ms, median of ${RUNS} (seeded demo data); brotli size of the page's own chunk`);
  console.log('  engine: the host\'s engine on its own with the stand-in; share: host / engine, the host\'s own part');
  console.log(`  ${'page'.padEnd(24)} ${'host'.padStart(8)} ${'engine'.padStart(8)} ${'chromium'.padStart(8)} ${'host/ch'.padStart(7)} ${'eng/ch'.padStart(7)} ${'share'.padStart(7)} ${'chunk'.padStart(9)}`);
  for (const entryRow of PAGES) {
    const r = results.get(entryRow.path) ?? {};
    const chunk = [...sizes.keys()].find((f) => f.startsWith(`${entryRow.chunk}-`));
    const size = chunk ? `${sizes.get(chunk)} B` : 'n/a';
    if (r.host && r.chromium) ratios.host.push(median(r.host) / median(r.chromium));
    if (r.engine && r.chromium) ratios.engine.push(median(r.engine) / median(r.chromium));
    if (r.host && r.engine) ratios.share.push(median(r.host) / median(r.engine));
    console.log(`  ${entryRow.path.padEnd(24)} ${ms(r.host)} ${ms(r.engine)} ${ms(r.chromium)} ${ratio(r.host, r.chromium)} ${ratio(r.engine, r.chromium)} ${ratio(r.host, r.engine)} ${size.padStart(9)}`);
  }
  const geomean = (values) => (values.length ? Math.exp(values.reduce((a, v) => a + Math.log(v), 0) / values.length).toFixed(2) : 'n/a');
  const worst = (values) => (values.length ? Math.max(...values).toFixed(2) : 'n/a');
  const over = (values, limit) => values.filter((v) => v > limit).length;
  console.log(`  host / chromium: geometric mean ${geomean(ratios.host)}, worst ${worst(ratios.host)}, ${over(ratios.host, 1.8)} of ${ratios.host.length} pages over 1.8`);
  console.log(`  same engine / chromium: geometric mean ${geomean(ratios.engine)}, worst ${worst(ratios.engine)}, ${over(ratios.engine, 1.8)} of ${ratios.engine.length} pages over 1.8`);
  console.log(`  host / same engine: geometric mean ${geomean(ratios.share)}, worst ${worst(ratios.share)}, ${over(ratios.share, 1.1)} of ${ratios.share.length} pages over 1.1`);
  console.log(`script payload (all chunks), brotli: ${total} B (limit 580000)`);
  console.log(`entry chunk ${entry}, brotli: ${sizes.get(entry)} B (limit 270000)`);
  if (failed) process.exitCode = 1;
}

// Run as a script; bench/profile.mjs imports what it shares.
if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((err) => {
    console.error(err.stack ?? String(err));
    process.exitCode = 1;
  });
}
