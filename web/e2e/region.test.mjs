// @ts-check
// The region pages in Chromium against the demo back end: a region operator's
// dashboard, rename and station approvals; a station master's covered communities
// with the fee-rate drawer, the user search and the cooperation actions.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PHONES, startPagesRig } from './pages-rig.mjs';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });
beforeEach(async () => rig.control('POST', '/__test/reset'));

/** @param {import('playwright-core').Page} page @param {string} text */
const row = (page, text) => page.locator('tr', { hasText: text });
/** @param {import('playwright-core').Page} page @param {string} title */
const statistic = (page, title) => page.locator('.ant-statistic', { hasText: title });

describe('as a region operator', { timeout: 240_000 }, () => {
  test(
    'the dashboard shows the seeded region, its income chart and settled orders; a rename is sent trimmed and shown',
    { timeout: 90_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.region, '/region-dashboard');
      try {
        await page.getByRole('heading', { name: '区域仪表盘' }).waitFor();
        await statistic(page, '区域名称').getByText('东湖片区').waitFor();
        assert.match(await statistic(page, '本月区域收益(元)').innerText(), /8,230\.50/);
        assert.match(await statistic(page, '处理中(元)').innerText(), /333\.00\s*\/3笔/);
        assert.deepEqual((await row(page, 'SO202412010003').locator('td').allInnerTexts()).slice(0, 6), [
          '湖畔二号站',
          'SO202412010003',
          '¥200.00',
          '¥6.00',
          '3%',
          '执行中',
        ]);
        assert.deepEqual(
          (await row(page, '¥45.00').locator('td').allInnerTexts()).slice(1, 2),
          ['—'],
          'no order number',
        );
        await page.locator('[aria-label="收入按站点构成"] canvas').first().waitFor();
        await rig.screenshot(page, 'region-dashboard');

        const input = page.getByPlaceholder('新区域名称');
        assert.equal(await input.inputValue(), '东湖片区');
        await input.fill('  东湖新区 ');
        await page.getByRole('button', { name: '改名' }).click();
        await rig.toast(page, '区域名称已更新');
        await statistic(page, '区域名称').getByText('东湖新区').waitFor();
        const renames = await rig.journal((e) => e.method === 'PUT');
        assert.deepEqual(renames, [
          { call: 'PUT /api/v3/region/9/rename', query: {}, body: '{"DisplayName":"东湖新区"}' },
        ]);

        await page.getByRole('button', { name: '查看覆盖小区' }).click();
        // The operator has no station of their own.
        await page.getByText('未找到站点信息，无法加载覆盖小区').waitFor();
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'station approval: approve, reject after the confirmation, a refused approval, and the reservation release',
    { timeout: 90_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.region, '/station-approval');
      try {
        await page.getByRole('heading', { name: '建站审核（区域运营视角）' }).waitFor();
        await page.getByText('东湖片区（待审 2 个）').waitFor();
        assert.deepEqual((await row(page, '沙湖六号站').locator('td').allInnerTexts()).slice(0, 3), [
          '#106',
          '沙湖六号站',
          '—',
        ]);
        await rig.screenshot(page, 'station-approval');

        await row(page, '东湖五号站').getByRole('button', { name: '通过' }).click();
        await rig.toast(page, '已通过');
        await page.getByText('东湖片区（待审 1 个）').waitFor();
        assert.equal(await row(page, '东湖五号站').count(), 0);

        await rig.control('POST', '/__test/faults', {
          method: 'POST',
          path: '/api/v3/station/106/approve',
          steps: [{ delayMs: 800, status: 409, json: { code: 409, msg: '该站点已被其他运营审核' } }],
        });
        await row(page, '沙湖六号站').getByRole('button', { name: '通过' }).click();
        assert.equal(
          await row(page, '沙湖六号站').getByRole('button', { name: '拒绝' }).isDisabled(),
          true,
          'dimmed while its approval runs',
        );
        await rig.toast(page, '该站点已被其他运营审核');
        assert.equal(await row(page, '沙湖六号站').getByRole('button', { name: '拒绝' }).isDisabled(), false);
        await page.getByText('东湖片区（待审 1 个）').waitFor();

        await row(page, '沙湖六号站').getByRole('button', { name: '拒绝' }).click();
        await page.getByText('确认拒绝该建站申请？').waitFor();
        await page.locator('.ant-popconfirm').getByRole('button', { name: '确定' }).click();
        await rig.toast(page, '已拒绝');
        await page.getByText('当前没有待审批的建站申请').waitFor();

        await page.getByRole('button', { name: '释放我的占位' }).click();
        await rig.toast(page, '占位已释放（2 个）');
        const calls = (
          await rig.journal((e) => e.method === 'POST' && /^\/api\/v3\/(station|grids)\//.test(e.path))
        ).map((e) => e.call);
        assert.deepEqual(calls, [
          'POST /api/v3/station/105/approve',
          'POST /api/v3/station/106/approve',
          'POST /api/v3/station/106/reject',
          'POST /api/v3/grids/reservations/release',
        ]);
        const loads = await rig.journal((e) => e.path === '/api/v3/grids/mine/pending-stations');
        assert.equal(loads.length, 3, 'loaded at mount and after each decision that went through');
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'a double click on "通过", and a click while the list reloads, send one approval and no refusal',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.region, '/station-approval');
      try {
        await page.getByText('东湖片区（待审 2 个）').waitFor();
        // The reload after the approval is slow: until it is in, the row and its buttons stay.
        await rig.control('POST', '/__test/faults', {
          method: 'GET',
          path: '/api/v3/grids/mine/pending-stations',
          steps: [{ delayMs: 1_500 }],
        });
        const approve = row(page, '东湖五号站').getByRole('button', { name: '通过' });
        await approve.dblclick();
        await rig.toast(page, '已通过');
        await approve.click({ force: true });
        await page.getByText('东湖片区（待审 1 个）').waitFor();
        assert.equal((await rig.journal((e) => e.path === '/api/v3/station/105/approve')).length, 1);
        assert.equal(await page.locator('.ant-message-error').count(), 0, 'no refusal of a second approval');
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );
});

describe('as a station master', { timeout: 240_000 }, () => {
  test(
    'covered communities: figures, the fee-rate drawer with the latest search only, unbinding and an application',
    { timeout: 120_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/covered-communities');
      try {
        await page.getByRole('heading', { name: '覆盖小区' }).waitFor();
        assert.match(await statistic(page, '覆盖小区数').innerText(), /4\s*个/);
        assert.match(await statistic(page, '覆盖总人数').innerText(), /1,315\s*人/);
        await page.getByText('1/4 个').waitFor();
        await page.getByText('占比 = 已绑定 1 个小区居民数（覆盖共 4 个）').waitFor();
        await page.locator('[aria-label="已绑定小区居民数"] canvas').first().waitFor();
        assert.deepEqual((await row(page, '珞珈山庄').locator('td').allInnerTexts()).slice(0, 5), [
          '珞珈山庄',
          '430 人',
          '经营区域格子',
          '1.8 km',
          '未绑定',
        ]);
        assert.deepEqual(await row(page, '东湖花园').getByRole('button').allInnerTexts(), ['编辑', '解绑']);
        assert.deepEqual(await row(page, '湖畔小区').getByRole('button').allInnerTexts(), ['同意', '拒绝']);
        assert.deepEqual(await row(page, '东亭新村').getByRole('button').allInnerTexts(), []);
        await rig.screenshot(page, 'covered-communities');

        // The drawer starts at the community's rate x100: 0.1 reads 10.
        await row(page, '东湖花园').getByRole('button', { name: '编辑' }).click();
        const drawer = page.locator('.ant-drawer-section');
        await drawer.getByText('编辑小区：东湖花园').waitFor();
        const rate = drawer.locator('.ant-input-number input');
        assert.equal(await rate.inputValue(), '10');

        // The first search is held back by the back end; its late reply must not replace the second's.
        const searchPath = '/api/v3/station/101/community/201/search-users';
        await rig.control('POST', '/__test/faults', { method: 'GET', path: searchPath, steps: [{ delayMs: 2_000 }] });
        await drawer.locator('.ant-select').click();
        await page.keyboard.type('陈');
        await page.keyboard.type('阿');
        const option = page.locator('.ant-select-item-option');
        await option.getByText('陈阿姨（13800000031）').waitFor();
        await page.waitForTimeout(2_500);
        assert.deepEqual(await option.allInnerTexts(), ['陈阿姨（13800000031）']);
        const searches = await rig.journal((e) => e.path === searchPath);
        assert.deepEqual(
          searches.map((s) => s.query.keyword),
          ['陈', '陈阿'],
        );
        await rig.screenshot(page, 'covered-communities-drawer');

        await option.getByText('陈阿姨（13800000031）').click();
        await rate.fill('15');
        await drawer.getByRole('button', { name: '保存' }).click();
        await rig.toast(page, '已更新');
        await drawer.waitFor({ state: 'hidden' });
        const binds = await rig.journal((e) => e.method === 'PUT' && e.path.endsWith('/bind'));
        assert.deepEqual(
          binds.map((b) => JSON.parse(b.body)),
          [{ adManagementFeeRate: 0.15, designatedManagerUserId: 31 }],
        );
        await row(page, '东湖花园').getByRole('button', { name: '编辑' }).click();
        assert.equal(await rate.inputValue(), '15');
        await drawer.getByRole('button', { name: '取消' }).click();

        await row(page, '东湖花园').getByRole('button', { name: '解绑' }).click();
        await page.getByText('确认解绑该小区？').waitFor();
        await page.locator('.ant-popconfirm').getByRole('button', { name: '确定' }).click();
        await rig.toast(page, '已解绑');
        await row(page, '东湖花园').getByText('未绑定').waitFor();
        await page.getByText('0/4 个').waitFor();

        await page.getByRole('tab', { name: /待处理申请/ }).click();
        const application = row(page, '王女士');
        assert.deepEqual((await application.locator('td').allInnerTexts()).slice(4, 5), ['13%']);
        await application.getByRole('button', { name: '同意' }).click();
        await rig.toast(page, '已同意');
        await application.waitFor({ state: 'detached' });
        await page.getByRole('tab', { name: /覆盖小区明细/ }).click();
        await row(page, '湖畔小区').getByText('已合作').waitFor();
        const responses = await rig.journal((e) => e.path.endsWith('/respond'));
        assert.deepEqual(
          responses.map((r) => [r.call, JSON.parse(r.body)]),
          [['PUT /api/v3/station/101/community/202/respond', { accept: true, designatedManagerUserId: null }]],
        );
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );
});

describe('as a community manager', { timeout: 120_000 }, () => {
  test('the region pages are refused by the role guard and ask the back end nothing', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await rig.openAs(PHONES.community, '/region-dashboard');
    try {
      await page.getByText('当前账号角色无权访问该页面。').waitFor();
      await rig.go(page, '/station-approval');
      await page.getByText('当前账号角色无权访问该页面。').waitFor();
      const asked = await rig.journal(
        (e) => e.path.startsWith('/api/v3/region/') || e.path.startsWith('/api/v3/grids/mine'),
      );
      assert.deepEqual(asked, []);
      await rig.clean(page, problems);
    } finally {
      await context.close();
    }
  });
});
