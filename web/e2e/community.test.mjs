// @ts-check
// The community manager's console in Chromium against the demo back end: the
// dashboard and members (one resolution of the community for both), removal,
// content review with residents' texts shown as text, settings, and a logout
// followed by a new login that resolves the community again.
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
const resolutions = async () => (await rig.journal((e) => e.path === '/api/v3/auth/my-community')).length;
const communityCalls = async () =>
  (await rig.journal((e) => e.path.startsWith('/api/v3/communities/'))).map((e) => e.call);
/** @param {import('playwright-core').Page} page */
const dialog = (page) => page.locator('.ant-modal');

describe('as a community manager', { timeout: 300_000 }, () => {
  test('dashboard, then members without a second resolution: search and removal', { timeout: 90_000 }, async () => {
    const { context, page, problems } = await rig.openAs(PHONES.community, '/community/dashboard');
    try {
      await page.getByRole('heading', { name: '社区仪表盘' }).waitFor();
      await page.locator('.ant-statistic', { hasText: '小区名称' }).getByText('东湖花园').waitFor();
      const recent = page.getByRole('list', { name: '最近入驻成员' }).locator('li');
      assert.equal(await recent.count(), 10, 'the first ten of twelve');
      const pending = page.locator('.ant-statistic', { hasText: '待审核内容' }).locator('.ant-statistic-content');
      assert.equal(await pending.innerText(), '5');
      assert.equal(await pending.evaluate((n) => getComputedStyle(n).color), 'rgb(250, 173, 20)');
      await rig.screenshot(page, 'community-dashboard');

      await page.locator('.ant-menu').getByText('成员管理').click();
      await page.getByRole('heading', { name: '成员管理' }).waitFor();
      await page.getByText('共 27 名成员').waitFor();
      assert.equal(await resolutions(), 1, 'the members page uses the held community');
      assert.deepEqual(
        await row(page, '孙大爷').getByRole('button').allInnerTexts(),
        ['查看详情'],
        'no removal of a banned member',
      );
      await rig.screenshot(page, 'community-members');

      const search = page.getByPlaceholder('按昵称/手机号搜索');
      await search.fill('13912340024');
      await search.press('Enter');
      await page.getByText('共 1 名成员').waitFor();
      assert.deepEqual(await row(page, '张阿姨').getByRole('button').allInnerTexts(), ['查看详情'], 'nor of a manager');
      await search.fill('王');
      await search.press('Enter');
      await page.getByText('共 2 名成员').waitFor();
      const searched = await rig.journal((e) => e.path === '/api/v3/communities/201/members');
      assert.deepEqual(searched.at(-1)?.query, { page: '1', pageSize: '20', keyword: '王' });

      await row(page, '王阿姨').getByRole('button', { name: '移出社区' }).click();
      await dialog(page).getByText('确定要将「王阿姨」移出社区吗？此操作不可撤销。').waitFor();
      await dialog(page).getByRole('button', { name: '确定移出' }).click();
      await rig.toast(page, '已将 王阿姨 移出社区');
      await row(page, '王阿姨').getByText('已退出').waitFor();
      assert.deepEqual(await row(page, '王阿姨').getByRole('button').allInnerTexts(), ['查看详情']);
      assert.ok((await communityCalls()).some((c) => /^DELETE \/api\/v3\/communities\/201\/members\/\d+$/.test(c)));
      await rig.clean(page, problems);
    } finally {
      await context.close();
    }
  });

  test(
    'review: a double click on "通过", and a click while the list reloads, send one approval and no refusal',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.community, '/community/review');
      try {
        await page.getByText('共 5 条').waitFor();
        // The reload after the approval is slow: until it is in, the row and its buttons stay.
        await rig.control('POST', '/__test/faults', {
          method: 'GET',
          path: '/api/v3/communities/201/review',
          steps: [{ delayMs: 1_500 }],
        });
        const approve = row(page, '回复：周末跳蚤市场').getByRole('button', { name: '通过' });
        await approve.dblclick();
        await rig.toast(page, '已通过');
        await approve.click({ force: true });
        await row(page, '回复：周末跳蚤市场').waitFor({ state: 'detached' });
        const approvals = await rig.journal((e) => e.method === 'PUT' && e.path.endsWith('/approve'));
        assert.equal(approvals.length, 1);
        assert.equal(await page.locator('.ant-message-error').count(), 0, 'no refusal of a second approval');
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );

  test(
    "review: residents' texts are text only; approve, reject with and without a reason, a refused approval",
    { timeout: 90_000 },
    async () => {
      const { context, page, problems, token } = await rig.openAs(PHONES.community, '/community/review');
      try {
        const pending = await fetch(`${rig.backend.origin}/api/v3/communities/201/review?status=pending`, {
          headers: { Authorization: `Bearer ${token}` },
        }).then((r) => r.json());
        const cleaning = pending.data.list.find((/** @type {any} */ item) => item.title === '上门空调清洗').id;
        await page.getByRole('heading', { name: '内容审核' }).waitFor();
        await page.getByText('共 5 条').waitFor();
        const markup = row(page, '3 号楼电梯又停了');
        assert.match(await markup.innerText(), /<b>物业<\/b>能尽快修吗？<img src=x onerror=alert\(1\)>/);
        assert.equal(await markup.locator('b, img').count(), 0, 'no element made from the text');
        await rig.screenshot(page, 'community-review');

        await row(page, '回复：周末跳蚤市场').getByRole('button', { name: '通过' }).click();
        await rig.toast(page, '已通过');
        await row(page, '回复：周末跳蚤市场').waitFor({ state: 'detached' });

        await row(page, '闲置儿童自行车').getByRole('button', { name: '驳回' }).click();
        await dialog(page).getByText('确定驳回「闲置儿童自行车」吗？').waitFor();
        await dialog(page).getByPlaceholder('输入驳回原因（选填）').fill('请补充实物照片');
        await dialog(page).getByRole('button', { name: '确定驳回' }).click();
        await rig.toast(page, '已驳回');
        await row(page, '闲置儿童自行车').waitFor({ state: 'detached' });

        await row(page, '寻找走失的橘猫').getByRole('button', { name: '驳回' }).click();
        await dialog(page).getByRole('button', { name: '确定驳回' }).click();
        await row(page, '寻找走失的橘猫').waitFor({ state: 'detached' });
        const rejections = await rig.journal((e) => e.path.endsWith('/reject'));
        assert.deepEqual(
          rejections.map((r) => r.body),
          ['{"reason":"请补充实物照片"}', '{}'],
        );

        await rig.control('POST', '/__test/faults', {
          method: 'PUT',
          path: `/api/v3/communities/201/review/${cleaning}/approve`,
          steps: [{ status: 409, json: { code: 409, msg: '该内容已审核' } }],
        });
        await row(page, '上门空调清洗').getByRole('button', { name: '通过' }).click();
        await rig.toast(page, '该内容已审核');
        await row(page, '上门空调清洗').waitFor();

        await page.getByRole('tab', { name: '已驳回' }).click();
        await row(page, '闲置儿童自行车').getByText('已驳回').waitFor();
        assert.equal(await row(page, '闲置儿童自行车').locator('td').last().innerText(), '-');
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'settings: an empty name is stopped, a save is kept by the back end and shown after a reload',
    { timeout: 90_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.community, '/community/settings');
      try {
        await page.getByRole('heading', { name: '社区设置' }).waitFor();
        const name = page.getByPlaceholder('请输入社区名称');
        const description = page.getByPlaceholder('请输入社区简介');
        assert.equal(await name.inputValue(), '东湖花园');
        await page.getByText('社区 ID：201').waitFor();
        await rig.screenshot(page, 'community-settings');

        await name.fill('');
        await page.getByRole('button', { name: '保存修改' }).click();
        await page.locator('.ant-form-item-explain').getByText('请输入社区名称').waitFor();
        assert.deepEqual(
          (await communityCalls()).filter((c) => c.startsWith('PUT')),
          [],
        );

        await name.fill('东湖花园');
        await description.fill('东湖边的老小区，12 栋住宅。');
        await page.getByRole('button', { name: '保存修改' }).click();
        await rig.toast(page, '社区信息已更新');
        const saved = await rig.journal((e) => e.method === 'PUT');
        assert.deepEqual(
          saved.map((s) => JSON.parse(s.body)),
          [{ name: '东湖花园', description: '东湖边的老小区，12 栋住宅。' }],
        );

        await page.reload();
        await page.getByRole('heading', { name: '社区设置' }).waitFor();
        assert.equal(await page.getByPlaceholder('请输入社区简介').inputValue(), '东湖边的老小区，12 栋住宅。');
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'after a logout and a new login the community is resolved again; nothing asks for an unresolved community',
    { timeout: 120_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.community, '/community/dashboard');
      try {
        await page.getByRole('heading', { name: '社区仪表盘' }).waitFor();
        assert.equal(await resolutions(), 1, 'resolved once for the first session');

        await page.getByTestId('user-menu').hover();
        await page.getByText('退出登录').click();
        await page.getByRole('img', { name: '登录二维码' }).waitFor();
        const payload = await page.getByText(/\/qr\/approve\?sessionId=/).textContent();
        const sessionId = new URL(payload ?? '').searchParams.get('sessionId');
        await rig.control('POST', '/__test/qr/approve', { sessionId, phone: PHONES.community });
        await page.getByTestId('main-layout').waitFor();

        await rig.go(page, '/community/dashboard');
        await page.getByRole('heading', { name: '社区仪表盘' }).waitFor();
        const seen = (await rig.journal((e) => /^\/api\/v3\/(auth\/my-|communities\/)/.test(e.path))).map(
          (e) => e.call,
        );
        assert.equal(await resolutions(), 2, `the new session resolves its own community: ${seen.join(', ')}`);
        const calls = await communityCalls();
        assert.ok(
          calls.length >= 2 && calls.every((c) => c.startsWith('GET /api/v3/communities/201/')),
          calls.join(', '),
        );
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'an account that manages no community sees the resolution failure and no community request',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.admin, '/community/dashboard');
      try {
        await page.getByText('无法获取社区管理员关联的社区 ID，请确认账号已绑定社区').waitFor();
        assert.deepEqual(await communityCalls(), []);
        // The back end refuses the look-up with 403; the page reports it as the resolution failure.
        assert.ok((await resolutions()) >= 1);
        await rig.clean(page, problems);
      } finally {
        await context.close();
      }
    },
  );
});
