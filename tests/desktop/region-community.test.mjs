// The region pages and the community console through the real host and the demo back
// end: a region operator's dashboard and station approval, a station master's covered
// communities, a community manager's dashboard, members, review and settings, each page
// painted with the seeded data and kept as a screenshot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withDesktop } from './harness.mjs';
import { backendControl, go, loggedInHost, textIn, textShown, screenshot } from './bridge.mjs';

const PHONES = { community: '13800000002', region: '13800000003' };

withDesktop((desk) => {
  test('a region operator: the region dashboard with its chart, and the station approval', { timeout: 150_000 }, async () => {
    await backendControl(desk.origin, 'POST', '/__test/reset');
    const { page } = await loggedInHost(desk, { phone: PHONES.region });
    await go(page, '/region-dashboard');
    await textShown(page, '区域仪表盘');
    await textShown(page, 'SO202412010003');
    await page.waitForSelector('[aria-label="收入按站点构成"] canvas', { timeout: 20_000 });
    await screenshot(page, 'desktop-region-dashboard');

    await go(page, '/station-approval');
    await textShown(page, '东湖片区（待审 2 个）');
    await screenshot(page, 'desktop-station-approval');
  });

  test('a station master: the covered communities with their chart', { timeout: 150_000 }, async () => {
    await backendControl(desk.origin, 'POST', '/__test/reset');
    const { page } = await loggedInHost(desk);
    await go(page, '/covered-communities');
    await textShown(page, '覆盖小区');
    await textShown(page, '珞珈山庄');
    await page.waitForSelector('[aria-label="已绑定小区居民数"] canvas', { timeout: 20_000 });
    await screenshot(page, 'desktop-covered-communities');
  });

  test('a community manager: the dashboard, the members, the review and the settings', { timeout: 150_000 }, async () => {
    await backendControl(desk.origin, 'POST', '/__test/reset');
    const { page } = await loggedInHost(desk, { phone: PHONES.community });
    await go(page, '/community/dashboard');
    await textShown(page, '社区仪表盘');
    await textShown(page, '东湖花园');
    assert.equal(await page.$$eval('ul[aria-label="最近入驻成员"] li', (items) => items.length), 10);
    await screenshot(page, 'desktop-community-dashboard');

    await go(page, '/community/members');
    await textShown(page, '共 27 名成员');
    await screenshot(page, 'desktop-community-members');

    await go(page, '/community/review');
    await textShown(page, '内容审核');
    await textIn(page, '共 5 条');
    await screenshot(page, 'desktop-community-review');

    await go(page, '/community/settings');
    await textShown(page, '社区设置');
    await textIn(page, '社区 ID：201');
    await screenshot(page, 'desktop-community-settings');
  });
});
