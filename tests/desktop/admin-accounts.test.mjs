// The administration pages of regions and accounts through the real host and the demo back
// end: an administrator opens each page, sees its seeded rows and keeps a screenshot; the
// finance export's CSV is saved by the host into the download folder, byte for byte as the
// back end serves it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withDesktop } from './harness.mjs';
import { backendControl, go, loggedInHost, textShown, screenshot } from './bridge.mjs';

const ADMIN_PHONE = '13800000004';

/** Waits for a table row with a cell of exactly `text`; resolves with the texts of its cells. */
const rowCells = async (page, text, timeout = 20_000) =>
  (
    await page.waitForFunction(
      (t) => {
        const cell = [...document.querySelectorAll('tbody td')].find((td) => td.textContent?.trim() === t);
        return cell ? [...cell.closest('tr').querySelectorAll('td')].map((td) => td.textContent?.trim() ?? '') : null;
      },
      { timeout },
      text,
    )
  ).jsonValue();

/** Opens the tab `tab` and clicks the enabled button `text` in its panel, once it is there. */
async function clickInTab(page, tab, text) {
  await page.evaluate((t) => [...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent?.trim() === t).click(), tab);
  await page.waitForFunction(
    (t, b) => {
      const selected = [...document.querySelectorAll('[role="tab"][aria-selected="true"]')].find((n) => n.textContent?.trim() === t);
      const panel = selected && document.getElementById(selected.getAttribute('aria-controls') ?? '');
      const button = [...(panel?.querySelectorAll('button') ?? [])].find((n) => n.textContent?.trim() === b && !n.disabled);
      button?.click();
      return button !== undefined;
    },
    { timeout: 10_000 },
    tab,
    text,
  );
}

const pathname = (page) => page.evaluate(() => location.pathname);

withDesktop((desk) => {
  test('an administrator: regions, a region, users, community access, orders, settlements and finance with its CSV', { timeout: 240_000 }, async () => {
    await backendControl(desk.origin, 'POST', '/__test/reset');
    const { host, page, token } = await loggedInHost(desk, { phone: ADMIN_PHONE });
    // What the page reports from here on, once logged in.
    const consoleFrom = host.logs.console.length;

    await go(page, '/admin/regions');
    await rowCells(page, '城东运营区');
    assert.deepEqual(await rowCells(page, '滨江运营区'), ['3', '滨江运营区', '湖北省', '武汉市', '5', '刘运营', '待分配', '编辑']);
    await screenshot(page, 'desktop-admin-regions');

    // The detail, opened from its row.
    await page.evaluate(() => {
      const cell = [...document.querySelectorAll('tbody td')].find((td) => td.textContent?.trim() === '城东运营区');
      [...cell.closest('tr').querySelectorAll('button')].find((b) => b.textContent?.includes('编辑')).click();
    });
    await textShown(page, '编辑区域: 城东运营区');
    assert.equal(await pathname(page), '/admin/regions/1');
    // The statistics of the seeded region.
    await page.waitForFunction(
      () => {
        const label = [...document.querySelectorAll('.ant-descriptions-item-label')].find((n) => n.textContent?.trim() === '覆盖格数');
        return label?.parentElement?.querySelector('.ant-descriptions-item-content')?.textContent?.trim() === '36 格';
      },
      { timeout: 20_000 },
    );
    await screenshot(page, 'desktop-admin-region-detail');

    const lists = [
      { to: '/admin/users', key: '赵超管', cells: ['4', '13800000004', '赵超管', '系统管理员', '未绑定', '正常', '2026-01-04 09:00:00', '2026-12-14 08:30:00'] },
      { to: '/admin/community-access', key: '阳光里', cells: ['6', '阳光里', '广东省', '深圳市', '宝安区', '未知', '已启用', '310'] },
      { to: '/admin/orders', key: 'QM20261201007003', part: [2, 6], cells: ['¥80.00', '已完成', '分账失败', '¥80.00'] },
      { to: '/admin/settlements', key: 'JS202600009005', part: [2, 6], cells: ['¥549.36', '¥--', '¥544.31', '打款中'] },
      { to: '/admin/finance-dashboard', key: 'NF2026091900005', part: [3, 5], cells: ['¥--', '已取消'] },
    ];
    for (const { to, key, part, cells } of lists) {
      await go(page, to);
      const shown = await rowCells(page, key);
      assert.deepEqual(part ? shown.slice(...part) : shown, cells, to);
      await screenshot(page, `desktop-admin-${to.split('/').at(-1)}`);
    }

    // The export as it stands when the page opens: orders, over no date range.
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
    });
    const saved = path.join(host.paths.home, 'Downloads', `finance_export_${today}.csv`);
    const since = host.logs.all.length;
    await clickInTab(page, '财务导出', '导出 CSV');
    await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar\\] 下载完成: ${saved.replace(/[.()]/g, '\\$&')}$`), 20_000, { since });
    await textShown(page, '导出成功');
    await screenshot(page, 'desktop-admin-finance-export');

    const asked = (await backendControl(desk.origin, 'GET', '/__test/journal')).filter((e) => e.method === 'GET' && e.path === '/api/v3/finance/exports');
    assert.deepEqual(asked.map((e) => e.query), [{ type: 'orders' }]);
    const served = Buffer.from(
      await (await fetch(`${desk.origin}/api/v3/finance/exports?type=orders`, { headers: { Authorization: `Bearer ${token}` } })).arrayBuffer(),
    );
    const bytes = fs.readFileSync(saved);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'the byte-order mark is kept');
    assert.ok(bytes.equals(served), `saved ${bytes.length} bytes, the back end serves ${served.length}`);

    // The meta policy's frame-ancestors is only for a header to enforce; the engine says so on every load.
    const problems = host.logs.console
      .slice(consoleFrom)
      .filter((line) => /^(error|pageerror)/.test(line) && !/'frame-ancestors' is ignored/.test(line));
    assert.deepEqual(problems, []);
  });
});
