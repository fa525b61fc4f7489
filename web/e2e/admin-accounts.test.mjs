// @ts-check
// The administration pages in the shipped bundle, in Chromium with the host stand-in and the
// demo back end behind its HTTP facility: regions with their dialogs, users with a search
// whose replies arrive out of order, community access, split retries, settlement decisions,
// the finance lists and the CSV download, asked once for a double click; and the same pages refused to a station master.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PHONES, startPagesRig } from './pages-rig.mjs';

const FORBIDDEN = '需要平台管理员权限';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/** @param {string} token @param {string} path */
async function openPage(token, path) {
  const { context, page, problems } = await rig.open(token, path, { context: { acceptDownloads: true } });
  const done = async () => {
    await rig.clean(page, problems);
    await context.close();
  };
  return { page, done };
}

const row = (/** @type {import('playwright-core').Page} */ page, /** @type {string} */ text) =>
  page.locator('tr', { has: page.getByRole('cell', { name: text, exact: true }) });
const dialog = (/** @type {import('playwright-core').Page} */ page) =>
  page.locator('.ant-modal-wrap:visible').getByRole('dialog');
const okOf = (/** @type {import('playwright-core').Locator} */ scope) => scope.getByRole('button', { name: /确\s*定/ });
// The confirmation that is open: one closed a moment ago may still be fading out beside it.
const openConfirm = (/** @type {import('playwright-core').Page} */ page) =>
  page.locator('.ant-popconfirm:not(.ant-popover-hidden):not(.ant-zoom-big-leave)');

describe('as the platform administrator', { timeout: 900_000 }, () => {
  test(
    'regions: the seeded list, a new region, and the detail with its saves, assignment and merge',
    { timeout: 180_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const { page, done } = await openPage(await rig.tokenFor(PHONES.admin), '/admin/regions');
      await row(page, '城东运营区').waitFor();
      assert.deepEqual(await row(page, '滨江运营区').getByRole('cell').allInnerTexts(), [
        '3',
        '滨江运营区',
        '湖北省',
        '武汉市',
        '5',
        '刘运营',
        '待分配',
        '编辑',
      ]);
      await rig.screenshot(page, 'admin-regions');

      await page.getByRole('button', { name: /新建区域/ }).click();
      const create = dialog(page);
      for (const [placeholder, text] of [
        ['如：城东运营区', '城北运营区'],
        ['如：广东省', '广东省'],
        ['如：深圳市', '深圳市'],
        ['如：南山区', '龙华区'],
      ]) {
        await create.getByPlaceholder(placeholder).fill(text);
      }
      await okOf(create).click();
      await rig.toast(page, '区域创建成功');
      await row(page, '城北运营区').waitFor();
      const [created] = await rig.journaled('POST', '/api/v3/admin/region-config/create');
      assert.deepEqual(JSON.parse(created.body), {
        name: '城北运营区',
        province: '广东省',
        city: '深圳市',
        district: '龙华区',
      });

      await row(page, '城东运营区').getByRole('button', { name: /编辑/ }).click();
      await page.getByText('编辑区域: 城东运营区').waitFor();
      assert.equal(await page.evaluate(() => location.pathname), '/admin/regions/1');
      await page.getByText('36 格').waitFor();
      await rig.screenshot(page, 'admin-region-detail');
      await page.getByLabel('备注').fill('首批试点，二期');
      await page
        .getByRole('button', { name: /保\s*存/ })
        .first()
        .click();
      await rig.toast(page, '区域配置已保存');
      const [saved] = await rig.journaled('POST', '/api/v3/admin/region-config/1');
      assert.equal(JSON.parse(saved.body).note, '首批试点，二期');
      assert.equal(Object.keys(JSON.parse(saved.body)).length, 10, 'the ten editable fields');

      await page.getByRole('tab', { name: '费率规则' }).click();
      await page.getByRole('spinbutton', { name: '系统服务费率' }).fill('0.045');
      await page.getByRole('button', { name: /保存费率/ }).click();
      await rig.toast(page, '费率规则已保存');
      const [rule] = await rig.journaled('POST', '/api/v3/admin/region-config/1/rule');
      assert.deepEqual(JSON.parse(rule.body), {
        systemServiceFeeRate: 0.045,
        personalGoodsAgentFeeRate: 0.03,
        personalServiceAgentFeeRate: 0.08,
      });

      await page.getByRole('tab', { name: '拉新分成配置' }).click();
      await page.getByText('系统默认·管理费占比').waitFor();
      assert.equal(await page.getByLabel('辖区管理费占比（%）').inputValue(), '5.0');
      await page
        .getByRole('tabpanel', { name: '拉新分成配置' })
        .getByRole('button', { name: /保\s*存/ })
        .click();
      await rig.toast(page, '拉新分成配置已保存');
      const [invite] = await rig.journaled('POST', '/api/v3/admin/region-config/1/invite');
      assert.deepEqual(JSON.parse(invite.body), { inviteRatioOfMgmtOverride: 0.05, inviteFloorRateOverride: 0.02 });

      await page.getByRole('tab', { name: '基本信息' }).click();
      await page.getByRole('button', { name: '分配运营负责人' }).click();
      const assign = dialog(page);
      await assign.getByPlaceholder('输入运营人员用户 ID').fill('999');
      await okOf(assign).click();
      await rig.toast(page, '分配失败: 用户不存在');
      await assign.getByPlaceholder('输入运营人员用户 ID').fill('5');
      await okOf(assign).click();
      await rig.toast(page, '运营负责人已分配');
      await assign.waitFor({ state: 'hidden' });

      await page.getByRole('button', { name: '合并区域' }).click();
      const merge = dialog(page);
      await merge.getByPlaceholder('输入目标区域 ID').fill('1');
      await merge.getByPlaceholder('如：2,3,5').fill('2, 2,1,,3');
      await okOf(merge).click();
      await rig.toast(page, '合并完成：2 个区域并入');
      const [merged] = await rig.journaled('POST', '/api/v3/admin/region-configs/merge');
      assert.deepEqual(JSON.parse(merged.body), { targetRegionId: 1, sourceRegionIds: [2, 3] });

      await page.getByRole('button', { name: /返回区域列表/ }).click();
      await row(page, '城北运营区').waitFor();
      assert.equal(await row(page, '城西运营区').count(), 0, 'the merged regions are gone');
      await done();
    },
  );

  test(
    'users: seeded rows; a search shows the reply to the latest text even when an older one comes later',
    { timeout: 150_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const { page, done } = await openPage(await rig.tokenFor(PHONES.admin), '/admin/users');
      await row(page, '赵超管').waitFor();
      assert.deepEqual(await row(page, '赵超管').getByRole('cell').allInnerTexts(), [
        '4',
        '13800000004',
        '赵超管',
        '系统管理员',
        '未绑定',
        '正常',
        '2026-01-04 09:00:00',
        '2026-12-14 08:30:00',
      ]);
      await page.locator('.ant-pagination-item-3').waitFor();
      await rig.screenshot(page, 'admin-users');

      // The reply to the first keystroke is held back until the last one has been answered.
      await rig.control('POST', '/__test/faults', {
        method: 'GET',
        path: '/api/v3/admin/user-list',
        steps: [{ delayMs: 2500 }],
      });
      const search = page.getByPlaceholder('搜索手机号');
      await search.pressSequentially('1');
      await search.pressSequentially('3800000004', { delay: 30 });
      await row(page, '赵超管').waitFor();
      await page.locator('tbody tr.ant-table-row').nth(1).waitFor({ state: 'detached' });
      // Give the held reply time to arrive after the others; it must change nothing.
      const slow = (await rig.journaled('GET', '/api/v3/admin/user-list')).find((e) => e.query.phone === '1');
      assert.ok(slow, 'the slow first query was sent');
      await page.waitForTimeout(Math.max(0, Date.parse(slow.time) + 2_500 + 2_000 - Date.now()));
      const shown = await page.locator('tbody tr.ant-table-row').allInnerTexts();
      assert.equal(shown.length, 1, shown.join('\n'));
      assert.match(shown[0], /赵超管/);
      assert.equal((await rig.journaled('GET', '/api/v3/admin/user-list')).at(-1).query.phone, '13800000004');
      await done();
    },
  );

  test(
    'community access, then orders: a failed split retried; a refused retry says why',
    { timeout: 150_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const token = await rig.tokenFor(PHONES.admin);
      {
        const { page, done } = await openPage(token, '/admin/community-access');
        await row(page, '东湖花园').waitFor();
        assert.deepEqual(await row(page, '阳光里').getByRole('cell').allInnerTexts(), [
          '6',
          '阳光里',
          '广东省',
          '深圳市',
          '宝安区',
          '未知',
          '已启用',
          '310',
        ]);
        await rig.screenshot(page, 'admin-community-access');
        await done();
      }
      const { page, done } = await openPage(token, '/admin/orders');
      await row(page, 'QM20261201007003').waitFor();
      assert.deepEqual((await row(page, 'QM20261201007003').getByRole('cell').allInnerTexts()).slice(2, 6), [
        '¥80.00',
        '已完成',
        '分账失败',
        '¥80.00',
      ]);
      await rig.screenshot(page, 'admin-orders');

      await row(page, 'QM20261201007003').getByRole('button', { name: /重试/ }).click();
      await page.locator('.ant-popconfirm').getByText('确认重试分账？').waitFor();
      await okOf(page.locator('.ant-popconfirm')).click();
      await rig.toast(page, '重试分账已提交');
      await row(page, 'QM20261201007003').getByText('待分账').waitFor();
      assert.equal(await row(page, 'QM20261201007003').getByRole('button', { name: /重试/ }).isDisabled(), true);

      await rig.control('POST', '/__test/faults', {
        method: 'POST',
        path: '/api/v3/admin/orders/7005/retry-split',
        steps: [{ status: 409, json: { code: 409, msg: '分账处理中，请稍后再试' } }],
      });
      await row(page, 'QM20261201007005').getByRole('button', { name: /重试/ }).click();
      await okOf(openConfirm(page)).click();
      await rig.toast(page, '重试失败: 分账处理中，请稍后再试');
      await row(page, 'QM20261201007005').getByText('分账失败').waitFor();

      await page.locator('.ant-select', { hasText: '分账状态' }).click();
      await page.locator('.ant-select-item-option[title="失败"]').click();
      await page.waitForFunction(() => document.querySelectorAll('tbody tr.ant-table-row').length > 0);
      const last = (await rig.journaled('GET', '/api/v3/admin/orders')).at(-1);
      assert.deepEqual(last.query, { splitStatus: 'failed', page: '1', pageSize: '20' });
      await done();
    },
  );

  test(
    'settlements: a rejection with a note; a decision the back end refuses keeps the dialog',
    { timeout: 150_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const { page, done } = await openPage(await rig.tokenFor(PHONES.admin), '/admin/settlements');
      const first = row(page, 'JS202600009001');
      await first.waitFor();
      assert.deepEqual((await row(page, 'JS202600009005').getByRole('cell').allInnerTexts()).slice(2, 6), [
        '¥549.36',
        '¥--',
        '¥544.31',
        '打款中',
      ]);
      await rig.screenshot(page, 'admin-settlements');

      await first.getByRole('button', { name: '审核' }).click();
      const decide = dialog(page);
      await decide.getByText('审核决策').waitFor();
      await decide.getByRole('radio', { name: '驳回' }).check();
      await decide.getByPlaceholder('审核备注（可选）').fill('金额与合同不符');
      await okOf(decide).click();
      await rig.toast(page, '审核完成');
      await first.getByText('已驳回').waitFor();
      const [decision] = await rig.journaled('POST', '/api/v3/admin/settlement-slips/9001/decision');
      assert.deepEqual(JSON.parse(decision.body), { status: 'rejected', decisionNote: '金额与合同不符' });

      await rig.control('POST', '/__test/faults', {
        method: 'POST',
        path: '/api/v3/admin/settlement-slips/9002/decision',
        steps: [{ status: 409, json: { code: 409, msg: '该结算单已审核' } }],
      });
      await row(page, 'JS202600009002').getByRole('button', { name: '审核' }).click();
      await okOf(dialog(page)).click();
      await rig.toast(page, '操作失败: 该结算单已审核');
      assert.equal(await dialog(page).isVisible(), true, 'the dialog stays open');
      const [refused] = await rig.journaled('POST', '/api/v3/admin/settlement-slips/9002/decision');
      assert.deepEqual(JSON.parse(refused.body), { status: 'approved' }, 'no note, no decisionNote');
      await done();
    },
  );

  test(
    'finance: lists over a date range; the CSV download keeps the bytes the back end sent',
    { timeout: 150_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const token = await rig.tokenFor(PHONES.admin);
      const { page, done } = await openPage(token, '/admin/finance-dashboard');
      await row(page, 'NF2026010500001').waitFor();
      assert.deepEqual((await row(page, 'NF2026091900005').getByRole('cell').allInnerTexts()).slice(3, 5), [
        '¥--',
        '已取消',
      ]);
      await rig.screenshot(page, 'admin-finance-dashboard');

      await page.getByRole('tab', { name: '待分账站点' }).click();
      await row(page, '湖畔二号站').waitFor();
      assert.match((await row(page, '湖畔二号站').getByText('7 天').getAttribute('class')) ?? '', /ant-tag-orange/);
      assert.match((await row(page, '滨江三号站').getByText('8 天').getAttribute('class')) ?? '', /ant-tag-red/);
      await rig.screenshot(page, 'admin-finance-pending');

      await page.getByRole('tab', { name: '年费订单' }).click();
      const picker = page.getByRole('tabpanel', { name: '年费订单' });
      await picker.getByPlaceholder('开始日期').click();
      await picker.getByPlaceholder('开始日期').fill('2026-03-01');
      await picker.getByPlaceholder('开始日期').press('Enter');
      await picker.getByPlaceholder('结束日期').fill('2026-09-30');
      await picker.getByPlaceholder('结束日期').press('Enter');
      await row(page, 'NF2026031200002').waitFor();
      await row(page, 'NF2026010500001').waitFor({ state: 'detached' });
      const annual = (await rig.journaled('GET', '/api/v3/finance/annual-fee-orders')).at(-1);
      assert.deepEqual(annual.query, { startDate: '2026-03-01', endDate: '2026-09-30' });
      assert.equal(
        (await rig.journaled('GET', '/api/v3/admin/stations/pending-profit-sharing')).length,
        2,
        'the range reloads both lists',
      );

      await page.getByRole('tab', { name: '财务导出' }).click();
      const exportTab = page.getByRole('tabpanel', { name: '财务导出' });
      await exportTab.getByRole('combobox').click();
      await page.locator('.ant-select-item-option[title="年费数据"]').click();
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        exportTab.getByRole('button', { name: /导出 CSV/ }).click(),
      ]);
      await rig.toast(page, '导出成功');
      const today = await page.evaluate(() => {
        const d = new Date();
        return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
      });
      assert.equal(download.suggestedFilename(), `finance_export_${today}.csv`);
      const saved = readFileSync(/** @type {string} */ (await download.path()));
      const query = 'type=annual&startDate=2026-03-01&endDate=2026-09-30';
      const sent = Buffer.from(
        await (
          await fetch(`${rig.backend.origin}/api/v3/finance/exports?${query}`, {
            headers: { Authorization: `Bearer ${token}` },
          })
        ).arrayBuffer(),
      );
      assert.deepEqual([...saved.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'the byte-order mark is kept');
      assert.ok(saved.equals(sent), `downloaded ${saved.length} bytes, the back end sent ${sent.length}`);
      assert.deepEqual((await rig.journaled('GET', '/api/v3/finance/exports')).at(-1).query, {
        type: 'annual',
        startDate: '2026-03-01',
        endDate: '2026-09-30',
      });

      await rig.control('POST', '/__test/faults', { method: 'GET', path: '/api/v3/finance/exports', steps: [500] });
      /** @type {unknown[]} */
      const downloads = [];
      page.on('download', (d) => downloads.push(d));
      await exportTab.getByRole('button', { name: /导出 CSV/ }).click();
      await rig.toast(page, '导出失败: 请求失败 (500)');
      assert.equal(downloads.length, 0, 'no file is offered');

      // A double click while the export is on its way asks once and saves one file.
      const exportsBefore = (await rig.journaled('GET', '/api/v3/finance/exports')).length;
      await rig.control('POST', '/__test/faults', {
        method: 'GET',
        path: '/api/v3/finance/exports',
        steps: [{ delayMs: 800 }],
      });
      await Promise.all([
        page.waitForEvent('download'),
        exportTab.getByRole('button', { name: /导出 CSV/ }).dblclick(),
      ]);
      // The first export's bar may still be fading out; the requests below tell one export from two.
      await rig.newestToast(page, '导出成功');
      await page.waitForTimeout(1000);
      assert.equal(
        (await rig.journaled('GET', '/api/v3/finance/exports')).length,
        exportsBefore + 1,
        'one export request',
      );
      assert.equal(downloads.length, 1, 'one file is offered');
      await done();
    },
  );
});

describe('as a station master, whom the back end refuses', { timeout: 300_000 }, () => {
  const pages = /** @type {[string, string[]][]} */ ([
    ['/admin/regions', ['加载区域列表失败: ']],
    ['/admin/regions/1', ['加载区域详情失败: ']],
    ['/admin/users', ['加载用户列表失败: ']],
    ['/admin/community-access', ['加载失败: ']],
    ['/admin/orders', ['加载订单失败: ']],
    ['/admin/settlements', ['加载失败: ']],
    ['/admin/finance-dashboard', ['加载年费订单失败: ', '加载待分账站点失败: ']],
  ]);
  test(
    'each page opens and says why its data was refused; the export offers nothing',
    { timeout: 240_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const { page, done } = await openPage(await rig.tokenFor(PHONES.station), pages[0][0]);
      /** @type {unknown[]} */
      const downloads = [];
      page.on('download', (d) => downloads.push(d));
      for (const [i, [path, prefixes]] of pages.entries()) {
        // Two pages share a text; the last page's messages go before the next one opens. The first
        // page is the one opened, whose message may come before or after this loop starts.
        if (i > 0) {
          await page.locator('.ant-message-notice').first().waitFor({ state: 'detached' });
          await rig.go(page, path);
        }
        for (const prefix of prefixes) await rig.toast(page, prefix + FORBIDDEN);
        if (path === '/admin/regions') await rig.screenshot(page, 'admin-regions-refused');
      }
      await page.getByRole('tab', { name: '财务导出' }).click();
      await page.getByRole('button', { name: /导出 CSV/ }).click();
      await rig.toast(page, '导出失败: 请求失败 (403)');
      assert.equal(downloads.length, 0);
      const refused = (await rig.journaled('GET', '/api/v3/admin/region-list')).length;
      assert.ok(refused >= 1, 'the list was asked for and refused');
      await done();
    },
  );
});
