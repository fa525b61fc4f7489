// Per page: time from navigation to the page's content painted with the demo back end's seeded
// data, in the real host and in Chromium with the host stand-in, and the brotli size of the page's
// lazy chunk; then the whole script payload and the entry chunk. Prints figures only.
//   node bench/pages.mjs [--runs N]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  hostAvailable, launchHost, startDbusSession, startDemoBackend, startKeyring, startXvfb,
} from '../tests/desktop/harness.mjs';
import { appReady, backendToken, hostCall } from '../tests/desktop/bridge.mjs';
import { launchChromium } from '../web/e2e/browser.mjs';
import { serveDist } from '../web/e2e/server.mjs';
import { installStandin } from '../web/e2e/standin.mjs';
import { DIST, requireDist } from '../web/e2e/paths.mjs';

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
const BACKEND_PORT = 8787;
const BUILT_ORIGIN = `http://127.0.0.1:${BACKEND_PORT}`;
const SHELL = '[data-testid="main-layout"]';

// Demo accounts by role (tools/demo-backend/state.mjs).
const PHONES = {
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
  { path: '/admin/users', chunk: 'AdminUsersPage', as: 'admin', text: '赵超管' },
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
function navigateAndTime({ to, ready, text }) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const limit = setTimeout(() => reject(new Error(`${ready ?? text} not shown on ${to} within 20 s`)), 20_000);
    const shown = () => (ready ? document.querySelector(ready) !== null : document.body.textContent.includes(text));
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
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    history.pushState({}, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
    if (check()) observer.disconnect();
  });
}

// Back to a page that is not measured, so each run loads the measured page afresh.
async function away(page) {
  await page.evaluate(() => {
    history.pushState({}, '', '/station-guide');
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
  await new Promise((r) => setTimeout(r, 300));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

async function measure(page, entry) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    await away(page);
    times.push(await page.evaluate(navigateAndTime, { to: entry.path, ready: entry.ready, text: entry.text }));
  }
  return times;
}

async function hostPart(results) {
  const xvfb = await startXvfb();
  let bus;
  let keyring;
  let backend;
  try {
    bus = await startDbusSession();
    keyring = await startKeyring(bus.env);
    backend = await startDemoBackend({ port: BACKEND_PORT });
    for (const as of new Set(PAGES.map((p) => p.as))) {
      const host = await launchHost({ env: { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address } });
      try {
        await appReady(host.page);
        const set = await hostCall(host.page, 'set_token', { token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }) });
        if (!set.ok) throw new Error(`set_token: ${JSON.stringify(set)}`);
        await host.page.reload({ waitUntil: 'load' });
        await host.page.waitForSelector(SHELL, { timeout: 30_000 });
        for (const entry of PAGES.filter((p) => p.as === as)) {
          process.stderr.write(`host ${entry.path}\n`);
          try {
            results.set(entry.path, { ...results.get(entry.path), host: await measure(host.page, entry) });
          } catch (err) {
            console.error(`host ${entry.path}: ${err.message}`);
          }
        }
      } finally {
        await host.stop();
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
  let pages;
  let browser;
  try {
    pages = await serveDist(DIST);
    browser = await launchChromium();
    for (const as of new Set(PAGES.map((p) => p.as))) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      await installStandin(context, {}, {
        state: { token: await backendToken(BUILT_ORIGIN, { phone: PHONES[as] }), focused: true, minimized: false },
        http: { allow: [BUILT_ORIGIN] },
      });
      const page = await context.newPage();
      page.setDefaultTimeout(30_000);
      await page.goto(`${pages.origin}/station-guide`, { waitUntil: 'load' });
      await page.waitForSelector(SHELL);
      for (const entry of PAGES.filter((p) => p.as === as)) {
        process.stderr.write(`chromium ${entry.path}\n`);
        try {
          results.set(entry.path, { ...results.get(entry.path), chromium: await measure(page, entry) });
        } catch (err) {
          console.error(`chromium ${entry.path}: ${err.message}`);
        }
      }
      await context.close();
    }
  } finally {
    await browser?.close();
    await pages?.close();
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
  if (hostAvailable()) parts.unshift(() => hostPart(results));
  else console.error('build/quenmar is missing: host figures are not measured');
  for (const part of parts) {
    try {
      await part();
    } catch (err) {
      failed = true;
      console.error(err.stack ?? String(err));
    }
  }

  const ms = (values) => (values ? `${median(values).toFixed(1)} ms`.padStart(10) : 'n/a'.padStart(10));
  console.log(`navigation -> content painted, median of ${RUNS} (seeded demo data); brotli size of the page's own chunk`);
  console.log(`  ${'page'.padEnd(24)} ${'host'.padStart(10)} ${'chromium'.padStart(10)} ${'chunk'.padStart(10)}`);
  for (const entryRow of PAGES) {
    const r = results.get(entryRow.path) ?? {};
    const chunk = [...sizes.keys()].find((f) => f.startsWith(`${entryRow.chunk}-`));
    const size = chunk ? `${sizes.get(chunk)} B` : 'n/a';
    console.log(`  ${entryRow.path.padEnd(24)} ${ms(r.host)} ${ms(r.chromium)} ${size.padStart(10)}`);
  }
  console.log(`script payload (all chunks), brotli: ${total} B (limit 580000)`);
  console.log(`entry chunk ${entry}, brotli: ${sizes.get(entry)} B (limit 270000)`);
  if (failed) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exitCode = 1;
});
