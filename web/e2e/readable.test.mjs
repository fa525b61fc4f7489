// @ts-check
// The pages at the window's own size (1280 x 800) with the menu open, measured as rendered:
// every table keeps its headers, dates and ids on one line and stays inside its card, and the
// menu's counts sit on their icons' corners without hiding the glyph or touching the label.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PHONES, startPagesRig } from './pages-rig.mjs';
import { setMapVendor } from './mapvendor.mjs';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/**
 * The table pages of each role, each with a text that shows the page is there (its rows are
 * waited for beside it), and the tab that holds a second table.
 * @type {{ role: keyof typeof PHONES, pages: { path: string, shows: string, tab?: string }[] }[]}
 */
const TABLE_PAGES = [
  {
    role: 'admin',
    pages: [
      { path: '/admin/regions', shows: '城东运营区' },
      { path: '/admin/users', shows: '赵超管' },
      { path: '/admin/community-access', shows: '阳光里' },
      { path: '/admin/orders', shows: 'QM20261201007003' },
      { path: '/admin/settlements', shows: 'JS202600009005' },
      { path: '/admin/finance-dashboard', shows: 'NF2026091900005' },
      { path: '/admin/finance-dashboard', shows: '湖畔二号站', tab: '待分账站点' },
      { path: '/admin/config', shows: 'v1.2' },
      { path: '/admin/logs', shows: 'IP地址' },
      { path: '/admin/entry-config', shows: '区域编号' },
      // Not 业务范围: the entry configuration before it has that header too.
      { path: '/admin/recommend-tags', shows: '目标类型' },
    ],
  },
  {
    role: 'region',
    pages: [
      { path: '/region-dashboard', shows: '系统单号' },
      { path: '/station-approval', shows: '申请时间' },
    ],
  },
  {
    role: 'station',
    pages: [
      { path: '/covered-communities', shows: '覆盖方式' },
      { path: '/orders/1029', shows: '商品名称' },
      // Not 单价: the order detail before it has one too, and would be found before this page is in.
      { path: '/entrust/7009', shows: '商品明细' },
    ],
  },
  {
    role: 'community',
    pages: [
      { path: '/community/members', shows: '入驻时间' },
      { path: '/community/review', shows: '发布时间' },
    ],
  },
];

/**
 * Runs in the page: what breaks the table rule on the tables in view. A cell wraps when one of
 * its texts is laid out on more than one line; the content area must not scroll sideways and
 * each table's card must end inside it.
 */
function tableFaults() {
  /** The most lines any one text in `cell` takes. */
  const lines = (/** @type {Element} */ cell) => {
    let most = 0;
    const texts = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    for (let node = texts.nextNode(); node; node = texts.nextNode()) {
      if (!node.textContent?.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      most = Math.max(most, tops.size);
    }
    return most;
  };
  const content = /** @type {HTMLElement} */ (document.querySelector('.ant-layout-content'));
  const faults = [];
  if (content.scrollWidth > content.clientWidth + 1)
    faults.push(`the page scrolls sideways: ${content.scrollWidth} > ${content.clientWidth}`);
  const tables = [...document.querySelectorAll('.ant-table-wrapper')].filter((t) => t.getClientRects().length > 0);
  if (tables.length === 0) faults.push('no table in view');
  const edge = content.getBoundingClientRect().right;
  for (const [index, table] of tables.entries()) {
    const card = table.closest('.ant-card') ?? table;
    const right = card.getBoundingClientRect().right;
    if (right > edge + 1)
      faults.push(`table ${index}: its card ends at ${Math.round(right)}, past the page's ${Math.round(edge)}`);
    const headers = [...table.querySelectorAll('thead th')].map((th) => th.textContent ?? '');
    for (const th of table.querySelectorAll('thead th')) {
      if (lines(th) > 1) faults.push(`table ${index}: header ${th.textContent} takes ${lines(th)} lines`);
    }
    for (const row of table.querySelectorAll('tbody tr.ant-table-row')) {
      for (const [column, td] of [...row.children].entries()) {
        if (td.classList.contains('qm-cell-wrap')) continue;
        const taken = lines(td);
        if (taken > 1) faults.push(`table ${index}: ${headers[column]} "${td.textContent}" takes ${taken} lines`);
      }
    }
  }
  return faults;
}

describe('the pages at 1280 x 800 with the menu open', { timeout: 600_000 }, () => {
  for (const { role, pages } of TABLE_PAGES) {
    test(
      `${role}: no table header, date or id wraps, and every table stays inside its card`,
      { timeout: 180_000 },
      async () => {
        await rig.control('POST', '/__test/reset');
        const { context, page, problems } = await rig.openAs(PHONES[role], pages[0].path);
        try {
          assert.deepEqual(page.viewportSize(), { width: 1280, height: 800 });
          const sider = page.locator('.ant-layout-sider');
          await page.waitForFunction(
            () => document.querySelector('.ant-layout-sider')?.getBoundingClientRect().width === 220,
          );
          assert.equal(await sider.evaluate((s) => s.classList.contains('ant-layout-sider-collapsed')), false);
          for (const { path, shows, tab } of pages) {
            if ((await page.evaluate(() => location.pathname)) !== path) await rig.go(page, path);
            if (tab) await page.getByRole('tab', { name: tab }).click();
            await page.getByText(shows, { exact: true }).first().waitFor();
            await page.waitForFunction(
              () =>
                [...document.querySelectorAll('.ant-table-wrapper')].some(
                  (t) => t.getClientRects().length > 0 && t.querySelector('.ant-table-row'),
                ) && document.querySelector('.ant-table-wrapper .ant-spin-spinning') === null,
            );
            assert.deepEqual(await page.evaluate(tableFaults), [], `${path}${tab ? ` (${tab})` : ''}`);
          }
          await rig.clean(page, problems);
        } finally {
          await context.close();
        }
      },
    );
  }

  test(
    "the menu's counts sit on their icons' top-right corners, clear of the glyph's centre and the label",
    { timeout: 90_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      // The reset forgets the vendor's origin: told again, its bootstrap names its main script by the built one.
      await setMapVendor(rig.backend.origin);
      const { context, page, problems } = await rig.openAs(PHONES.station, '/settings', { mapVendor: true });
      try {
        for (const label of ['消息', '通知中心']) {
          const item = page.locator('.ant-layout-sider').getByRole('menuitem', { name: new RegExp(label) });
          await item.locator('.ant-badge-count').waitFor();
          const box = await item.evaluate((menuItem, text) => {
            const rect = (/** @type {Element} */ e) => e.getBoundingClientRect().toJSON();
            const title = [...menuItem.querySelectorAll('.ant-menu-title-content')].find((e) => e.textContent === text);
            const range = document.createRange();
            range.selectNodeContents(/** @type {Element} */ (title));
            return {
              glyph: rect(/** @type {Element} */ (menuItem.querySelector('.anticon svg'))),
              count: rect(/** @type {Element} */ (menuItem.querySelector('.ant-badge-count'))),
              label: range.getBoundingClientRect().toJSON(),
            };
          }, label);
          assertOnCorner(box, label);
          // The label keeps clear of the count: at least a few pixels beside it.
          assert.ok(
            box.label.left >= box.count.right + 4,
            `${label}: the label starts at ${box.label.left}, the count ends at ${box.count.right}`,
          );
        }

        // The full-screen map's bottom bar: icon over label, the count on the icon's corner.
        await rig.go(page, '/');
        await page.getByRole('button', { name: '全屏' }).click();
        const bar = page.getByRole('dialog', { name: '覆盖地图全屏' });
        for (const label of ['消息', '通知中心']) {
          const button = bar.getByRole('button', { name: new RegExp(label) });
          await button.locator('.ant-badge-count').waitFor();
          const box = await button.evaluate((b, text) => {
            const rect = (/** @type {Element} */ e) => e.getBoundingClientRect().toJSON();
            const title = [...b.querySelectorAll('span')].find(
              (e) => e.textContent === text && e.children.length === 0,
            );
            return {
              glyph: rect(/** @type {Element} */ (b.querySelector('.anticon svg'))),
              count: rect(/** @type {Element} */ (b.querySelector('.ant-badge-count'))),
              label: rect(/** @type {Element} */ (title)),
            };
          }, label);
          assertOnCorner(box, `bar ${label}`);
          assert.ok(
            box.label.top >= box.count.bottom + 2,
            `bar ${label}: the label's top ${box.label.top}, the count's bottom ${box.count.bottom}`,
          );
        }
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );
});

/**
 * The count's box leaves the glyph's centre free, and sits at its top-right corner: above and to
 * the right of the centre, touching or overlapping the glyph's box.
 * @param {{ glyph: DOMRectReadOnly, count: DOMRectReadOnly }} box @param {string} what
 */
function assertOnCorner({ glyph, count }, what) {
  const x = (glyph.left + glyph.right) / 2;
  const y = (glyph.top + glyph.bottom) / 2;
  const shown = `${what}: glyph ${JSON.stringify(glyph)}, count ${JSON.stringify(count)}`;
  assert.ok(
    !(count.left <= x && x <= count.right && count.top <= y && y <= count.bottom),
    `the count covers the glyph's centre; ${shown}`,
  );
  assert.ok(count.left > x && count.bottom < y + glyph.height / 4, `the count is not at the top-right; ${shown}`);
  assert.ok(count.left <= glyph.right + 2 && count.bottom >= glyph.top - 2, `the count is off the corner; ${shown}`);
}
