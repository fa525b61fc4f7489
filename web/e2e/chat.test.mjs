// @ts-check
// The inbox, chat, settings, guide and profile pages of the shipped bundle in Chromium, against
// the demo back end's seeded data through the host stand-in's HTTP facility: a chat round trip
// (read, send, image, revoke, a refused send), the inbox read marks, the settings through the
// stand-in's host commands, and the profile save. Screenshots go to build/test-artifacts/.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { standinLog } from './standin.mjs';
import { PHONES, startPagesRig } from './pages-rig.mjs';

// A 1 x 1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });
beforeEach(async () => rig.control('POST', '/__test/reset'), { timeout: 15_000 });

const until = async (/** @type {() => Promise<boolean>} */ check, ms = 15_000) => {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
};

describe('chat against the demo back end', { timeout: 120_000 }, () => {
  test(
    'read, send text and an image, revoke, and a refused send that keeps the text; the list follows',
    { timeout: 90_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/chat');
      try {
        const items = page.getByTestId('conversation-item');
        await items.first().getByText('李阿姨', { exact: true }).waitFor();
        await page.getByText('7 条未读', { exact: true }).waitFor();
        assert.equal(await items.count(), 12);
        await items.first().getByText('来自：鲜牛奶 2 箱').waitFor();
        await rig.screenshot(page, 'chat-list');

        await items.first().click();
        await page.waitForURL('**/chat/3001');
        const messages = page.getByTestId('chat-message');
        await messages.getByText('牛奶什么时候到？', { exact: true }).waitFor();
        await page.getByText('订单沟通', { exact: true }).waitFor();
        await page.getByText('与 李阿姨 沟通中', { exact: true }).waitFor();
        assert.equal(await messages.first().getAttribute('data-own'), 'false');

        // Reading marked the conversation read at the back end; the store follows at once.
        await until(async () => (await rig.journaled('GET', '/api/v3/chat/conversations')).length >= 2);

        const input = page.getByPlaceholder('输入消息，按 Enter 发送');
        await input.fill('  明早送到  ');
        await input.press('Enter');
        const sent = messages.filter({ hasText: '明早送到' });
        await sent.waitFor();
        assert.equal(await sent.getAttribute('data-own'), 'true');
        assert.equal(await input.inputValue(), '');
        const posts = await rig.journaled('POST', '/api/v3/chat/messages');
        assert.deepEqual(
          posts.map((e) => JSON.parse(e.body)),
          [{ conversationId: 3001, content: '明早送到' }],
        );

        await page
          .getByTestId('chat-image-input')
          .setInputFiles({ name: 'photo.png', mimeType: 'image/png', buffer: PNG });
        const image = messages.getByRole('img', { name: '[图片]' });
        await image.waitFor();
        await until(() =>
          image.evaluate(
            (img) =>
              /** @type {HTMLImageElement} */ (img).complete &&
              /** @type {HTMLImageElement} */ (img).naturalWidth === 1,
          ),
        );
        assert.equal((await rig.journaled('POST', '/api/v3/system/upload-image')).length, 1);
        const imagePost = JSON.parse((await rig.journaled('POST', '/api/v3/chat/messages'))[1].body);
        assert.match(
          imagePost.content,
          /^\[image\]http:\/\/127\.0\.0\.1:8787\/uploads\/chat_message\/[0-9a-f]{16}\.png$/,
        );
        await rig.screenshot(page, 'chat-conversation');

        await sent.hover();
        await sent.getByRole('button', { name: '撤回' }).click();
        await page.locator('.ant-popconfirm').getByRole('button', { name: '撤回' }).click();
        await sent.waitFor({ state: 'detached' });
        const revokes = await rig.journal((e) => /\/revoke$/.test(e.path));
        assert.equal(revokes.length, 1);

        await rig.control('POST', '/__test/faults', {
          method: 'POST',
          path: '/api/v3/chat/messages',
          steps: [{ status: 409, json: { code: 409, msg: '会话已关闭' } }],
        });
        await input.fill('还在吗');
        await page.getByRole('button', { name: '发送', exact: true }).click();
        await until(async () => (await rig.journaled('POST', '/api/v3/chat/messages')).length === 3);
        await until(
          async () =>
            !(await page.getByRole('button', { name: '发送', exact: true }).getAttribute('class'))?.includes(
              'ant-btn-loading',
            ),
        );
        assert.equal(await input.inputValue(), '还在吗', 'the typed text stays');
        assert.equal(await page.getByText('会话已关闭').count(), 0, 'a failed send shows nothing');

        await page.getByRole('button', { name: 'arrow-left' }).click();
        await page.waitForURL('**/chat');
        await page.getByText('6 条未读', { exact: true }).waitFor();
        await items.first().getByText('[图片]', { exact: true }).waitFor();
        assert.deepEqual((await standinLog(page)).unexpected, []);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test('a double click on "发送" sends the message once', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await rig.openAs(PHONES.station, '/chat/3001');
    try {
      const messages = page.getByTestId('chat-message');
      await messages.getByText('牛奶什么时候到？', { exact: true }).waitFor();
      const input = page.getByPlaceholder('输入消息，按 Enter 发送');
      await input.fill('好的，马上送到');
      await page.getByRole('button', { name: '发送', exact: true }).dblclick();
      await messages.filter({ hasText: '好的，马上送到' }).waitFor();
      assert.equal(await input.inputValue(), '');
      const posts = await rig.journaled('POST', '/api/v3/chat/messages');
      assert.deepEqual(
        posts.map((e) => JSON.parse(e.body)),
        [{ conversationId: 3001, content: '好的，马上送到' }],
      );
      assert.equal(await messages.filter({ hasText: '好的，马上送到' }).count(), 1);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test(
    'the phone button hands the number to the host; an id that is no conversation asks nothing',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/chat/3001');
      try {
        await page.getByRole('button', { name: /13800000110/ }).click();
        await until(async () => (await standinLog(page)).calls.some((c) => c.cmd === 'open_url'));
        assert.deepEqual(
          (await standinLog(page)).calls.filter((c) => c.cmd === 'open_url').map((c) => c.args),
          [{ url: 'tel:13800000110' }],
        );

        await rig.go(page, '/chat/..%2Fprofile');
        await page.getByText('会话不存在', { exact: true }).waitFor();
        const asked = await rig.journaled('GET', '/api/v3/chat/messages');
        assert.deepEqual(
          asked.map((/** @type {any} */ e) => e.query.conversationId),
          ['3001'],
        );
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );
});

describe('the notification centre against the demo back end', { timeout: 120_000 }, () => {
  test(
    'an unread message is marked read and leads to its order; mark-all and paging',
    { timeout: 90_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/notifications');
      try {
        const items = page.getByTestId('notification-item');
        await items.first().getByText('新订单提醒', { exact: true }).waitFor();
        await page.getByText('共 64 条通知', { exact: true }).waitFor();
        // The unread count is the store's: its first poll comes 30 s after the start.
        await page.getByText('19 条未读', { exact: true }).waitFor({ timeout: 45_000 });
        assert.equal(await items.count(), 20);
        await rig.screenshot(page, 'notification-centre');

        // The pointer over a row lifts that row alone, and leaving it lays it down again.
        const looks = () =>
          items.evaluateAll((rows) =>
            rows.slice(0, 2).map((row) => {
              const { boxShadow, cursor } = getComputedStyle(row);
              return { boxShadow, cursor };
            }),
          );
        const lifted = 'rgba(0, 0, 0, 0.12) 0px 2px 8px 0px';
        const flat = { boxShadow: 'none', cursor: 'pointer' };
        await items.first().hover();
        await until(async () => (await looks())[0].boxShadow === lifted);
        assert.deepEqual(await looks(), [{ boxShadow: lifted, cursor: 'pointer' }, flat]);
        await page.getByRole('heading', { name: '通知中心' }).hover();
        await until(async () => (await looks())[0].boxShadow === 'none');
        assert.deepEqual(await looks(), [flat, flat]);

        await items.first().click();
        await page.waitForURL('**/orders/1030');
        assert.equal((await rig.journaled('POST', '/api/v3/messages/2064/read')).length, 1);

        await page.goBack();
        await page.waitForURL('**/notifications');
        await page.getByText('18 条未读', { exact: true }).waitFor();
        await page.getByRole('button', { name: /全部标记已读/ }).click();
        await page.getByText('18 条未读', { exact: true }).waitFor({ state: 'detached' });
        assert.equal((await rig.journaled('POST', '/api/v3/messages/read-all')).length, 1);

        await page.locator('.ant-pagination-item-2').click();
        await until(async () =>
          (await rig.journaled('GET', '/api/v3/messages')).some(
            (e) => e.query.page === '2' && e.query.pageSize === '20',
          ),
        );
        await items.first().getByText('社区公告', { exact: true }).waitFor();
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'a double click on an unread message sends one read mark and leads to its order once',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/notifications');
      try {
        const first = page.getByTestId('notification-item').first();
        await first.getByText('新订单提醒', { exact: true }).waitFor();
        await first.dblclick();
        await page.waitForURL('**/orders/1030');
        // Anything a second mark would have sent has arrived by the time the order page asked for its order.
        await until(async () => (await rig.journaled('GET', '/api/v3/orders/1030')).length > 0);
        assert.equal((await rig.journaled('POST', '/api/v3/messages/2064/read')).length, 1);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );
});

describe('settings, guide and profile', { timeout: 150_000 }, () => {
  test(
    'switches, do-not-disturb, the permission request and an update through the host stand-in',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/settings', { state: { update: '6.2.0' } });
      try {
        await page.getByText('v6.1.68', { exact: true }).waitFor();
        await page.getByRole('switch', { name: '聊天消息通知' }).click();
        await rig.newestToast(page, '设置已更新');
        assert.deepEqual(
          JSON.parse(await page.evaluate(() => localStorage.getItem('notification_settings_v2') ?? 'null')),
          { newOrder: true, chatNotice: false, systemNotice: true },
        );

        await page.getByRole('switch', { name: '免打扰模式' }).click();
        await rig.newestToast(page, '免打扰已开启，通知和语音将被静音');
        assert.equal((await standinLog(page)).state.dnd, true);

        await page.getByRole('button', { name: /重新请求权限/ }).click();
        await rig.newestToast(
          page,
          '已打开系统通知设置，并发送了一条测试通知。若屏幕右下角看到它，说明通知已正常可用。',
        );
        await rig.screenshot(page, 'settings');

        const update = page.getByRole('button', { name: /检查更新/ });
        await update.dblclick();
        await rig.newestToast(page, '更新已启动，应用即将自动重启');
        const cmds = (await standinLog(page)).calls.map((c) => c.cmd);
        assert.equal(cmds.filter((c) => c === 'check_update').length, 1, 'a double click checks once');
        assert.equal(cmds.filter((c) => c === 'install_update').length, 1);
        assert.deepEqual((await standinLog(page)).unexpected, []);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test('settings that cannot be opened are reported as a failure', { timeout: 60_000 }, async () => {
    const { context, page } = await rig.openAs(PHONES.station, '/settings', {
      answers: { open_notification_settings: { error: '打开系统设置失败: No such file or directory (os error 2)' } },
    });
    try {
      await page.getByRole('button', { name: /重新请求权限/ }).click();
      await rig.newestToast(page, '权限请求失败，请重试');
      assert.equal(await page.getByText(/已打开系统通知设置/).count(), 0);
      assert.equal((await standinLog(page)).calls.filter((c) => c.cmd === 'show_notification').length, 0);
    } finally {
      await context.close();
    }
  });

  test(
    'the profile shows the seeded fields and saves the edited ones; the guide confirms',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await rig.openAs(PHONES.station, '/profile');
      try {
        const nickname = page.getByPlaceholder('您的昵称');
        await until(async () => (await nickname.count()) === 1 && (await nickname.inputValue()) === '张站长');
        assert.deepEqual(
          await Promise.all(
            ['例如：3栋（选填）', '例如：2单元（选填）', '手机号', '小区名称'].map((p) =>
              page.getByPlaceholder(p).inputValue(),
            ),
          ),
          ['3栋', '2单元', '13800000001', '东湖花园'],
        );
        await rig.screenshot(page, 'profile');

        await nickname.fill('  东湖张站长 ');
        await page.getByRole('button', { name: '保存修改' }).click();
        await rig.newestToast(page, '个人信息已更新');
        const saves = await rig.journaled('POST', '/api/v3/profile');
        assert.deepEqual(
          saves.map((e) => JSON.parse(e.body)),
          [{ nickname: '东湖张站长', buildingNo: '3栋', unitNo: '2单元' }],
        );
        await page.reload();
        await until(async () => (await nickname.count()) === 1 && (await nickname.inputValue()) === '东湖张站长');

        await rig.go(page, '/station-guide');
        const confirm = page.getByRole('button', { name: '确认' });
        await confirm.waitFor();
        assert.equal(await confirm.isDisabled(), true);
        await page.getByRole('button', { name: '我已阅读并同意以上条款' }).click();
        await confirm.click();
        await rig.newestToast(page, '您已确认阅读经营须知');
        await rig.screenshot(page, 'station-guide');
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );
});
