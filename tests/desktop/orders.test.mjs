// The orders area through the real host and the demo back end: the hub, a service order
// opened from its list and accepted once, and an entrust order with its audits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until as untilWithin, withDesktop } from './harness.mjs';
import { backendControl, loggedInHost, screenshot } from './bridge.mjs';

const until = (what, probe, timeout = 15_000) => untilWithin(what, timeout, probe, 50);

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);
  const pathname = (page) => page.evaluate(() => location.pathname);
  const text = (t) => `::-p-text(${t})`;
  // In-app navigation, as the menu's links do it.
  const visit = (page, p) =>
    page.evaluate((to) => {
      history.pushState(null, '', to);
      dispatchEvent(new PopStateEvent('popstate'));
    }, p);

  test('hub -> service order -> accept once; the entrust detail with its audits', { timeout: 150_000 }, async () => {
    await control('POST', '/__test/reset');
    const { host, token } = await loggedInHost(desk);
    const { page } = host;

    await visit(page, '/orders');
    await page.waitForSelector('[data-testid="hub-row"]', { timeout: 20_000 });
    await page.waitForSelector(text('共 11 条'));
    await screenshot(page, 'desktop-orders-hub');

    await page.click(`[role="tab"] ${text('家政服务订单')}`);
    const row = await page.waitForSelector(`.ant-tabs-content-active ${text('家政保洁 2 小时')}`);
    await row.click();
    await until('the order page', async () => /^\/orders\/\d+$/.test(await pathname(page)));
    const id = (await pathname(page)).split('/').pop();
    await page.waitForSelector(`[data-testid="order-detail"] ${text('待接单')}`);
    // Times read in Beijing time in this web engine too (its locale texts do not parse back).
    const created = await page.evaluate(() => {
      const label = [...document.querySelectorAll('th, td')].find((n) => n.textContent === '创建时间');
      return label?.nextElementSibling?.textContent;
    });
    assert.match(created, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    await screenshot(page, 'desktop-order-detail');

    await page.click(`[data-testid="order-detail"] .ant-card-extra .ant-btn-primary`);
    const ok = await page.waitForSelector(`.ant-modal-confirm .ant-btn-primary`);
    await ok.click({ count: 2 });
    await page.waitForSelector(`.ant-message ${text('接单成功')}`);
    await page.waitForSelector(`[data-testid="order-detail"] ${text('已接单')}`);
    const journal = await control('GET', '/__test/journal');
    assert.equal(journal.filter((e) => e.method === 'POST' && e.path === `/api/v3/orders/${id}/accept`).length, 1);
    const order = await fetch(`${desk.origin}/api/v3/orders/${id}`, { headers: { Authorization: `Bearer ${token}` } }).then((r) => r.json());
    assert.equal(order.data.status, 'accepted');

    await visit(page, '/entrust/7009');
    await page.waitForSelector(`[data-testid="entrust-detail"] ${text('配料表审核 含风险提示')}`);
    await screenshot(page, 'desktop-entrust-detail');
  });
});
