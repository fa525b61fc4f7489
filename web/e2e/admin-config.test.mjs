// @ts-check
// The administration's configuration, content and decoration pages in Chromium, with the
// host stand-in and the demo back end behind it: what each page sends is read back from
// the back end's journal, and the documents it stores are read back through the pages.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PHONES, startPagesRig } from './pages-rig.mjs';
import { gradientPng } from '../../tools/demo-backend/png.mjs';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/** The shipped bundle on a route, logged in with token. */
const openPage = (/** @type {string} */ token, /** @type {string} */ route) => rig.open(token, route);

const noProblems = (
  /** @type {{ page: import('playwright-core').Page, problems: () => Promise<string[]> }} */ opened,
) => rig.clean(opened.page, opened.problems);

describe('admin configuration, content and decoration pages against the demo back end', { timeout: 300_000 }, () => {
  test(
    'configuration centre: edit, save, publish and roll back, as the journal saw them',
    { timeout: 90_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const opened = await openPage(await rig.tokenFor(PHONES.admin), '/admin/config');
      const { page } = opened;
      try {
        const draft = page.getByRole('textbox', { name: '配置草稿（JSON）' });
        await page.getByText('v1.2', { exact: true }).first().waitFor();
        assert.match(await draft.inputValue(), /"autoCancelMinutes": 60/);

        // Not valid JSON: saved as typed, and the back end refuses to publish it; the edit stays.
        await draft.fill('{"order": ');
        await page.getByRole('button', { name: /保存草稿/ }).click();
        await rig.newestToast(page, '草稿已保存');
        await page.getByRole('button', { name: /发\s?布/ }).click();
        await rig.newestToast(page, '发布失败: 草稿不是有效的 JSON，无法发布');
        assert.equal(await draft.inputValue(), '{"order": ');

        const doc = '{\n  "order": { "autoCancelMinutes": 20 }\n}';
        await draft.fill(doc);
        await page.getByRole('button', { name: /保存草稿/ }).click();
        await rig.newestToast(page, '草稿已保存');
        await page.getByRole('button', { name: /发\s?布/ }).click();
        await rig.newestToast(page, '配置已发布');
        const newRow = page.locator('.ant-table-row', { hasText: 'v1.3' });
        await newRow.waitFor();
        assert.match(await newRow.innerText(), /发布配置草稿/);
        await page.getByText('v1.3', { exact: true }).first().waitFor();
        await rig.screenshot(page, 'admin-config-center');

        const drafts = await rig.journaled('POST', '/api/v3/admin/config-center/draft');
        assert.deepEqual(
          drafts.map((e) => e.json),
          [{ json: '{"order": ' }, { json: doc }],
        );
        const publishes = await rig.journaled('POST', '/api/v3/admin/config-center/publish');
        assert.equal(publishes.length, 2);
        assert.ok(
          publishes.every((e) => e.body === null && e.headers.authorization === '[redacted]'),
          'published with no body, with the session',
        );

        await page.locator('.ant-table-row', { hasText: 'v1.1' }).getByRole('button', { name: /回滚/ }).click();
        await page.getByText('确认回滚到版本 v1.1？').waitFor();
        await page.getByRole('button', { name: /^确\s?认$/ }).click();
        await rig.newestToast(page, '已回滚到版本 #102');
        assert.deepEqual(
          (await rig.journaled('POST', '/api/v3/admin/config-center/rollback')).map((e) => e.json),
          [{ versionId: 102 }],
        );
        await page.locator('.ant-descriptions strong', { hasText: 'v1.1' }).waitFor();
        assert.match(await draft.inputValue(), /"maxPendingPerStation": 300/);

        // The audit log lists what was just done, newest first.
        await rig.go(page, '/admin/logs');
        await page.getByText('config.rollback', { exact: true }).waitFor();
        await page.getByText(/^共 \d+ 条$/).waitFor();
        await noProblems(opened);
      } finally {
        await opened.context.close();
      }
    },
  );

  test('rule forms and feature flags store what the page sends and serve it back', { timeout: 90_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const opened = await openPage(await rig.tokenFor(PHONES.admin), '/admin/finance');
    const { page } = opened;
    try {
      const rate = page.getByRole('spinbutton', { name: '商品服务费率' });
      const rateValue = () =>
        page.evaluate(
          () =>
            /** @type {HTMLInputElement | null} */ (
              document.querySelector('#settlementConfig_goodsPlatformServiceFeeRate')
            )?.value,
        );
      await page.waitForFunction(
        () =>
          /** @type {HTMLInputElement | null} */ (
            document.querySelector('#settlementConfig_goodsPlatformServiceFeeRate')
          )?.value === '6.00',
      );
      await rate.fill('');
      await page.getByRole('button', { name: /保\s?存/ }).click();
      await page.getByText('请输入商品服务费率').waitFor();
      assert.deepEqual(await rig.journaled('POST', '/api/v3/admin/finance-rules'), []);
      await rate.fill('7.5');
      await page.getByRole('button', { name: /保\s?存/ }).click();
      await rig.newestToast(page, '财务规则已保存');
      const [sent] = await rig.journaled('POST', '/api/v3/admin/finance-rules');
      assert.equal(sent.json.settlementConfig.goodsPlatformServiceFeeRate, 7.5);
      assert.equal(
        'currency' in sent.json.settlementConfig || 'updatedAt' in sent.json,
        false,
        "only the form's fields",
      );
      await page.getByRole('button', { name: /刷\s?新/ }).click();
      await page.waitForFunction(
        () =>
          /** @type {HTMLInputElement | null} */ (
            document.querySelector('#settlementConfig_goodsPlatformServiceFeeRate')
          )?.value === '7.50',
      );
      assert.equal(await rateValue(), '7.50', 'served back as saved');

      await rig.go(page, '/admin/flags');
      await page.getByRole('switch', { name: '商户直收' }).click();
      await page.getByRole('button', { name: /保\s?存/ }).click();
      await rig.newestToast(page, '经营开关已保存');
      const [flags] = await rig.journaled('POST', '/api/v3/admin/commerce-feature-flags');
      assert.deepEqual(flags.json, {
        commerceTrade: true,
        runner: false,
        refundSimulation: false,
        offlinePay: true,
        groupBuyPilot: false,
        merchantDirectCollection: true,
      });
      await noProblems(opened);
    } finally {
      await opened.context.close();
    }
  });

  test('a JSON document page refuses a list and sends nothing, then saves an object', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const opened = await openPage(await rig.tokenFor(PHONES.admin), '/admin/legal-config');
    const { page } = opened;
    try {
      const area = page.getByRole('textbox', { name: '法律文档配置' });
      await page.waitForFunction(() =>
        /** @type {HTMLTextAreaElement | null} */ (
          document.querySelector('textarea[aria-label="法律文档配置"]')
        )?.value.includes('"serviceAgreement"'),
      );
      await area.fill('[{"title": "用户服务协议"}]');
      await page.getByRole('button', { name: /保\s?存/ }).click();
      await rig.newestToast(page, '配置必须是一个 JSON 对象（{ ... }）');
      await area.fill('null');
      await page.getByRole('button', { name: /保\s?存/ }).click();
      await rig.newestToast(page, '配置必须是一个 JSON 对象（{ ... }）');
      assert.deepEqual(await rig.journaled('POST', '/api/v3/admin/legal-config'), []);
      await area.fill('{"privacyPolicy": {"title": "隐私政策 2027"}}');
      await page.getByRole('button', { name: /保\s?存/ }).click();
      await rig.newestToast(page, '法律配置已保存');
      assert.deepEqual(
        (await rig.journaled('POST', '/api/v3/admin/legal-config')).map((e) => e.json),
        [{ privacyPolicy: { title: '隐私政策 2027' } }],
      );
      await noProblems(opened);
    } finally {
      await opened.context.close();
    }
  });

  test(
    'home decoration: edit, upload, preview, save and publish round trip; a refused publication keeps the edits',
    { timeout: 120_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const opened = await openPage(await rig.tokenFor(PHONES.admin), '/admin/home-decoration');
      const { page } = opened;
      try {
        const title = page.getByLabel('主标题 (heroTitle)');
        await page.getByText('当前生效: v3', { exact: false }).waitFor();
        assert.equal(await title.inputValue(), '邻里生活圈');
        await title.fill('春日邻里节');

        const bytes = gradientPng(320, 160, [120, 200, 140], [40, 120, 200]);
        await page
          .locator('.ant-upload', { hasText: '新增轮播图' })
          .locator('input[type=file]')
          .setInputFiles({ name: 'spring.png', mimeType: 'image/png', buffer: bytes });
        await rig.newestToast(page, '轮播图已添加');
        await page.getByText('轮播图 (heroBanners) · 3 张').waitFor();
        const [upload] = await rig.journaled('POST', '/api/v3/system/upload-image');
        assert.ok(upload.bodyBytes > bytes.length, 'the file went up');
        await page.getByRole('group', { name: '轮播图 3' }).getByRole('button', { name: '上移' }).click();
        await page.getByRole('group', { name: '轮播图 2' }).getByRole('button', { name: '上移' }).click();
        await rig.screenshot(page, 'admin-home-decoration-editor');

        await page.getByRole('tab', { name: /手机预览/ }).click();
        const phone = page.getByTestId('phone-preview');
        await phone.getByText('春日邻里节', { exact: true }).waitFor();
        // The new banner is first now, and every picture really loaded.
        const images = phone.locator('img');
        await page.waitForFunction(() =>
          Array.from(document.querySelectorAll('[data-testid="phone-preview"] img')).every(
            (i) => /** @type {HTMLImageElement} */ (i).naturalWidth > 0,
          ),
        );
        assert.match((await images.first().getAttribute('src')) ?? '', /\/uploads\/home_decor\/[0-9a-f]+\.png$/);
        await rig.screenshot(page, 'admin-home-decoration-preview');
        await page.getByRole('tab', { name: '结构化编辑' }).click();

        await rig.control('POST', '/__test/faults', {
          method: 'POST',
          path: '/api/v3/admin/home-decoration/publish',
          steps: [{ status: 409, json: { code: 409, msg: '发布窗口已关闭' } }],
        });
        await page.getByLabel('生效说明').fill('春日活动上线');
        await page.getByRole('button', { name: /发布到首页/ }).click();
        await rig.newestToast(page, '发布失败: 发布窗口已关闭');
        assert.equal(await title.inputValue(), '春日邻里节');
        assert.equal(await page.getByLabel('生效说明').inputValue(), '春日活动上线');

        await page.getByRole('button', { name: /发布到首页/ }).click();
        await rig.newestToast(page, '发布成功，版本 v4');
        await page.getByText('当前生效: v4', { exact: false }).waitFor();
        assert.equal(await page.getByLabel('生效说明').inputValue(), '');
        assert.equal(
          await page.getByLabel('主标题 (heroTitle)').inputValue(),
          '春日邻里节',
          'the reload shows what was published',
        );

        const drafts = await rig.journaled('POST', '/api/v3/admin/home-decoration/draft');
        const publishes = await rig.journaled('POST', '/api/v3/admin/home-decoration/publish');
        assert.equal(drafts.length, 2, 'each publication saves the draft first');
        assert.equal(publishes.length, 2);
        const { useDraft, summary, config } = publishes[1].json;
        assert.equal(useDraft, true);
        assert.equal(summary, '春日活动上线');
        assert.equal(config.heroTitle, '春日邻里节');
        assert.equal(config.heroImageUrl, config.heroBanners[0].imageUrl);
        assert.deepEqual(
          config.heroBanners.map((/** @type {any} */ b) => b.sort),
          [10, 20, 30],
        );
        assert.deepEqual(drafts[1].json.config, config);

        await page.getByRole('tab', { name: /发布历史/ }).click();
        await page.getByText(/^春日活动上线 \| .+ \| 操作人: u-admin$/).waitFor();
        await noProblems(opened);
      } finally {
        await opened.context.close();
      }
    },
  );

  test(
    'a station master passes the route guard but the back end refuses with 403, which the page reports',
    { timeout: 60_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const opened = await openPage(await rig.tokenFor(PHONES.station), '/admin/home-decoration');
      try {
        await rig.newestToast(opened.page, '加载首页装修配置失败: 需要平台管理员权限');
        assert.equal(await opened.page.getByLabel('主标题 (heroTitle)').count(), 0, 'nothing to edit');
      } finally {
        await opened.context.close();
      }
    },
  );

  // Each page's content painted with seeded data: a selector that matches only then, or a text the page then shows.
  const PAINTED = [
    { path: '/admin/config', shot: 'admin-config-center-seeded', text: '开通线下支付' },
    {
      path: '/admin/finance',
      shot: 'admin-finance-rules',
      ready: '#settlementConfig_goodsPlatformServiceFeeRate[value="6.00"]',
    },
    {
      path: '/admin/flags',
      shot: 'admin-feature-flags',
      ready: '[data-testid="flag-commerceTrade"] .ant-switch-checked',
    },
    { path: '/admin/rules', shot: 'admin-platform-rules', ready: '#maxOrders[value="200"]' },
    { path: '/admin/global', shot: 'admin-global-config', ready: '#stationExpiryMonths[value="12"]' },
    { path: '/admin/logs', shot: 'admin-audit-log', text: '共 50 条' },
    {
      path: '/admin/home-decoration',
      shot: 'admin-home-decoration',
      ready: '#decoration-heroTitle[value="邻里生活圈"]',
    },
    { path: '/admin/recommend-tags', shot: 'admin-recommend-tags', text: '新鲜果蔬' },
    { path: '/admin/legal-config', shot: 'admin-legal-config', text: '"serviceAgreement"' },
    { path: '/admin/help-center', shot: 'admin-help-center', text: '"contactInfo"' },
    { path: '/admin/entry-config', shot: 'admin-entry-config', text: '跑腿代办' },
    { path: '/admin/contact-config', shot: 'admin-contact-config', ready: '#serviceWechat[value="orvane_service"]' },
  ];

  test('every page paints its seeded content', { timeout: 150_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const opened = await openPage(await rig.tokenFor(PHONES.admin), '/admin/config');
    try {
      for (const { path: route, shot, ready, text } of PAINTED) {
        await rig.go(opened.page, route);
        await opened.page.waitForFunction(
          ([sel, want]) =>
            sel ? document.querySelector(sel) !== null : (document.body.textContent ?? '').includes(want ?? ''),
          [ready, text],
        );
        await rig.screenshot(opened.page, shot);
      }
      await noProblems(opened);
    } finally {
      await opened.context.close();
    }
  });
});
