// The home-page decoration editor through the real host: an administrator edits the title,
// uploads a banner through the host's HTTP facility, looks at the phone preview, saves and
// publishes; the back end's journal shows what was sent, and the pictures load in the web view.
// Then the configuration and content pages, each with its seeded data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { until as untilWithin, withDesktop } from './harness.mjs';
import { backendControl, go, loggedInHost, screenshot } from './bridge.mjs';
import { gradientPng } from '../../tools/demo-backend/png.mjs';

const ADMIN_PHONE = '13800000004';

const until = (what, probe, timeout = 15_000) => untilWithin(what, timeout, probe, 100);

/** The latest in-page message texts. */
const messages = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent ?? ''));

/** Clicks the first button whose text is exactly text. */
async function clickButton(page, text) {
  const clicked = await page.evaluate((t) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === t && !b.disabled);
    button?.click();
    return button !== undefined;
  }, text);
  assert.ok(clicked, `no button ${text}`);
}

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);
  const journaled = async (method, p) =>
    (await control('GET', '/__test/journal')).filter((e) => e.method === method && e.path === p).map((e) => JSON.parse(e.body));

  test('an administrator edits, uploads, previews, saves and publishes the home-page decoration', { timeout: 180_000 }, async () => {
    await control('POST', '/__test/reset');
    const { host, page, token } = await loggedInHost(desk, { phone: ADMIN_PHONE });
    // What the page reports from here on, once logged in.
    const consoleFrom = host.logs.console.length;

    await page.evaluate(() => {
      history.pushState(null, '', '/admin/home-decoration');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    const title = await page.waitForSelector('#decoration-heroTitle', { timeout: 20_000 });
    await until('the draft in the editor', async () => (await title.evaluate((n) => n.value)) === '邻里生活圈');
    await title.click({ clickCount: 3 });
    await title.type('桌面端标题');

    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-banner-')), 'banner.png');
    fs.writeFileSync(file, gradientPng(320, 160, [250, 200, 90], [220, 90, 60]));
    const inputs = await page.$$('.ant-upload input[type=file]');
    let bannerInput = null;
    for (const input of inputs) {
      if (await input.evaluate((n) => n.closest('.ant-upload')?.textContent?.includes('新增轮播图'))) bannerInput = input;
    }
    assert.ok(bannerInput, 'the banner upload button');
    await bannerInput.uploadFile(file);
    await until('the banner added', async () => (await messages(page)).includes('轮播图已添加'));
    await until('three banners', async () => page.evaluate(() => document.body.textContent.includes('轮播图 (heroBanners) · 3 张')));
    await screenshot(page, 'desktop-home-decoration-editor');

    await page.evaluate(() => [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.includes('手机预览')).click());
    await page.waitForSelector('[data-testid="phone-preview"]');
    await until('the preview pictures loaded', async () =>
      page.evaluate(() => {
        const images = [...document.querySelectorAll('[data-testid="phone-preview"] img')];
        return images.length >= 3 && images.every((i) => i.complete && i.naturalWidth > 0);
      }),
    );
    assert.equal(await page.evaluate(() => document.querySelector('[data-testid="phone-preview"]').textContent.includes('桌面端标题')), true);
    await screenshot(page, 'desktop-home-decoration-preview');
    await page.evaluate(() => [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.includes('结构化编辑')).click());

    await page.waitForSelector('#decoration-note');
    await page.type('#decoration-note', '桌面端发布');
    await clickButton(page, '发布到首页');
    await until('the publication', async () => (await messages(page)).includes('发布成功，版本 v4'));

    const [draft] = await journaled('POST', '/api/v3/admin/home-decoration/draft');
    const [publication] = await journaled('POST', '/api/v3/admin/home-decoration/publish');
    assert.equal(draft.config.heroTitle, '桌面端标题');
    assert.equal(draft.config.heroBanners.length, 3);
    assert.deepEqual(publication, { useDraft: true, summary: '桌面端发布', config: draft.config });
    const state = (await fetch(`${desk.origin}/api/v3/admin/home-decoration`, { headers: { Authorization: `Bearer ${token}` } }).then((r) => r.json())).data;
    assert.equal(state.publishedVersion, 4);
    assert.equal(state.published.heroTitle, '桌面端标题');
    // The meta policy's frame-ancestors is only for a header to enforce; the engine says so on every load.
    const problems = host.logs.console
      .slice(consoleFrom)
      .filter((line) => /^(error|pageerror)/.test(line) && !/'frame-ancestors' is ignored/.test(line));
    assert.deepEqual(problems, []);
  });

  // The configuration and content pages the other tests do not open, each with what shows its
  // seeded data, kept as the administrator sees them in the window.
  const PAGES = [
    { to: '/admin/config', shows: '开通线下支付' },
    { to: '/admin/finance', ready: '#settlementConfig_goodsPlatformServiceFeeRate[value="6.00"]' },
    { to: '/admin/flags', ready: '[data-testid="flag-commerceTrade"] .ant-switch-checked' },
    { to: '/admin/rules', ready: '#maxOrders[value="200"]' },
    { to: '/admin/global', ready: '#stationExpiryMonths[value="12"]' },
    { to: '/admin/logs', shows: '共 50 条' },
    { to: '/admin/recommend-tags', shows: '新鲜果蔬' },
    { to: '/admin/legal-config', shows: '"serviceAgreement"' },
    { to: '/admin/help-center', shows: '"contactInfo"' },
    { to: '/admin/entry-config', shows: '跑腿代办' },
    { to: '/admin/contact-config', ready: '#serviceWechat[value="orvane_service"]' },
  ];

  test('each configuration and content page shows its seeded data in the window', { timeout: 180_000 }, async () => {
    await control('POST', '/__test/reset');
    const { page } = await loggedInHost(desk, { phone: ADMIN_PHONE });
    for (const { to, shows, ready } of PAGES) {
      await go(page, to);
      await page.waitForFunction(
        (selector, text) => (selector ? document.querySelector(selector) !== null : (document.body.textContent ?? '').includes(text)),
        { timeout: 20_000 },
        ready ?? null,
        shows ?? null,
      );
      await screenshot(page, `desktop-admin-${to.split('/').at(-1)}`);
    }
  });
});
