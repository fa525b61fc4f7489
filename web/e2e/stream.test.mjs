// @ts-check
// The notification stream in Chromium: the web view's own event source against
// the demo back end, the polling fallback through the host stand-in's HTTP
// facility, and the alerts as the host sees them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startRig } from './streamrig.mjs';

/** @type {Awaited<ReturnType<typeof startRig>>} */ let rig;
const STREAM_PATH = '/api/v3/notification-stream';

before(
  async () => {
    rig = await startRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

const streamRequests = async () =>
  (await rig.control('GET', '/__test/journal')).filter((/** @type {any} */ e) => e.path === STREAM_PATH);
/** @returns {Promise<any[]>} */
const calls = async (/** @type {any} */ p, /** @type {string} */ cmd) =>
  (await p.host()).calls.filter((/** @type {any} */ c) => c.cmd === cmd);
const until = async (/** @type {() => Promise<boolean>} */ check, ms = 15_000) => {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
};

/** The waits the stream announced before its reconnects, in the order announced. */
const announcedDelays = (/** @type {string[]} */ lines) =>
  lines.flatMap((l) => /\[sse\] 重连中 \(延迟: (\d+) ms\)/.exec(l)?.slice(1).map(Number) ?? []);

/** Waits for a whole poll cycle of the fallback that began after `since`: its inbox page, then its conversations. */
const cycleAfter = async (/** @type {number} */ since) => {
  /** @type {number} */ let began = 0;
  await until(async () => {
    const journal = await rig.control('GET', '/__test/journal');
    began ||=
      Date.parse(
        journal.find((/** @type {any} */ e) => e.path === '/api/v3/messages' && Date.parse(e.time) > since)?.time ?? '',
      ) || 0;
    return (
      began > 0 &&
      journal.some((/** @type {any} */ e) => e.path === '/api/v3/chat/conversations' && Date.parse(e.time) > began)
    );
  }, 40_000);
  // The cycle dispatches after its last answer.
  await new Promise((r) => setTimeout(r, 800));
};

describe('the notification stream against the demo back end', { timeout: 240_000 }, () => {
  test(
    'a pushed event arrives once as a pop-up in the foreground and once as a toast in the background; the token stays out of the log',
    { timeout: 60_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const token = await rig.stationToken();
      const p = await rig.openPage({ token });
      try {
        await p.connect();
        await p.waitOpen();
        const pushed = (
          await rig.control('POST', '/__test/stream/push', {
            event: 'new_order',
            persist: 'order',
            data: { orderTitle: '家政保洁 1 次' },
          })
        ).payload;
        await until(async () => (await p.popups()).length === 1);
        await p.setWindow({ minimized: true });
        await rig.control('POST', '/__test/stream/push', {
          event: 'system',
          data: { title: '系统公告', content: '今晚维护', notificationId: 777 },
        });
        await until(async () => (await calls(p, 'show_notification')).length === 1);
        // Let a poll cycle see the pushed order as well: still one pop-up.
        const since = Date.now();
        await until(async () =>
          (await rig.control('GET', '/__test/journal')).some(
            (/** @type {any} */ e) => e.path === '/api/v3/orders' && Date.parse(e.time) > since + 100,
          ),
        );
        await new Promise((r) => setTimeout(r, 500));

        assert.deepEqual(await p.popups(), [`新订单提醒|${pushed.content}`]);
        assert.deepEqual(
          (await calls(p, 'show_notification')).map((c) => c.args),
          [{ title: '系统公告', body: '今晚维护' }],
        );
        assert.deepEqual(
          (await calls(p, 'request_user_attention')).map((c) => c.args),
          [{ kind: 'informational' }],
        );
        assert.deepEqual(
          (await calls(p, 'speak_text')).map((c) => c.args.text),
          [`新订单提醒。您有一个新订单 家政保洁 1 次 待接单。`, '系统公告。今晚维护。'],
        );
        assert.ok(
          p.consoleLines.some((l) => l.includes('[sse] 连接通知流:')),
          'the attempt is logged',
        );
        assert.deepEqual(
          p.consoleLines.filter((l) => l.includes(token)),
          [],
          'no console line holds the token',
        );
        assert.ok(
          p.consoleLines.some((l) => l.includes('[notification] 同事件已分发，跳过重复（防回音）: order|')),
          'the poll copy was dropped as a duplicate',
        );
      } finally {
        await p.context.close();
      }
    },
  );

  test(
    'a dropped stream reconnects with back-off while the fallback delivers what was pushed meanwhile, once',
    { timeout: 60_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const p = await rig.openPage({ token: await rig.stationToken() });
      try {
        await p.connect();
        await p.waitOpen();
        const before = (await streamRequests()).length;
        const droppedAt = Date.now();
        await rig.control('POST', '/__test/stream/drop', { refuse: 2 });
        const meanwhile = await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order' });
        assert.equal(meanwhile.delivered, 0, 'pushed while no stream was open');
        const pushed = meanwhile.payload;
        await until(async () => (await p.popups()).length === 1, 20_000);
        await until(async () => (await streamRequests()).length >= before + 3, 20_000);
        await p.waitOpen();
        // The back end sends the same alert again once the stream is back; the page drops it.
        const dropped = () =>
          p.consoleLines.filter((l) => l.includes('[notification] 同事件已分发，跳过重复（防回音）')).length;
        const droppedBefore = dropped();
        await rig.control('POST', '/__test/stream/push', { event: 'new_order', data: pushed });
        await until(async () => dropped() > droppedBefore);

        const times = [
          droppedAt,
          ...(await streamRequests()).slice(before, before + 3).map((/** @type {any} */ e) => Date.parse(e.time)),
        ];
        const waits = times.slice(1).map((t, i) => t - times[i]);
        // Two refused attempts: waits of 1, 2 and 4 s, each plus the probe's round trip.
        for (const [i, expected] of [1000, 2000, 4000].entries()) {
          assert.ok(waits[i] >= expected - 100, `waits ${waits}`);
        }
        // Each wait is the one announced for it, in this order: no attempt waits longer.
        assert.deepEqual(announcedDelays(p.consoleLines).slice(0, 3), [1000, 2000, 4000]);
        assert.deepEqual(await p.popups(), [`新订单提醒|${pushed.content}`]);
      } finally {
        await p.context.close();
      }
    },
  );

  test('a silent stream is detected and replaced', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const p = await rig.openPage({ token: await rig.stationToken(), clock: true });
    try {
      await p.connect();
      await p.waitOpen();
      const before = (await streamRequests()).length;
      await rig.control('POST', '/__test/stream/silence', { silent: true });
      await p.page.clock.runFor(40_000);
      assert.equal(p.consoleLines.filter((l) => l.includes('心跳超时')).length, 0, 'not yet at 40 s');
      await p.page.clock.runFor(10_000);
      await until(async () =>
        p.consoleLines.some((l) => l.includes('[sse] 心跳超时（35s 无数据），判定连接假死，强制重连')),
      );
      await p.page.clock.runFor(1_500);
      await until(async () => (await streamRequests()).length > before);
      await rig.control('POST', '/__test/stream/silence', { silent: false });
    } finally {
      await p.context.close();
    }
  });

  test('an attempt that stalls while connecting is given up and replaced', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const p = await rig.openPage({ token: await rig.stationToken(), clock: true });
    try {
      await p.connect();
      await p.waitOpen();
      await rig.control('POST', '/__test/stream/stall', { count: 1 });
      await rig.control('POST', '/__test/stream/drop');
      await until(async () => p.consoleLines.some((l) => l.includes('[sse] 通知流连接中断，准备重连...')));
      const before = (await streamRequests()).length;
      await p.page.clock.runFor(1_500);
      await until(async () => (await streamRequests()).length === before + 1);
      await p.page.clock.runFor(30_000);
      await until(async () =>
        p.consoleLines.some((l) => l.includes('[sse] CONNECTING 状态卡住超过 10s，强制关闭重连')),
      );
      await p.page.clock.runFor(2_500);
      await p.waitOpen();
      assert.equal((await rig.control('GET', '/__test/stream')).open, 1);
    } finally {
      await p.context.close();
    }
  });

  test(
    'a stream without a token is refused; after login it connects at once with the token; logout ends it',
    { timeout: 60_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const p = await rig.openPage();
      try {
        await p.connect();
        await until(async () => p.consoleLines.some((l) => l.includes('[sse] 通知流连接中断，准备重连...')));
        const [first] = await streamRequests();
        assert.deepEqual(first.query, {}, 'no token in the query');
        assert.equal((await fetch(rig.origin + STREAM_PATH)).status, 401);

        const token = await rig.stationToken();
        // Logged in while the third refusal's wait of 4 s runs: the attempt with the token comes
        // before that wait is over.
        const drops = () => p.consoleLines.filter((l) => l.includes('[sse] 通知流连接中断，准备重连...')).length;
        await until(async () => drops() >= 3);
        const refused = (await streamRequests()).pop();
        assert.deepEqual(announcedDelays(p.consoleLines), [1000, 2000]);
        await p.page.evaluate(
          (t) => /** @type {any} */ (window).__quenmarStream.useAuthStore.getState().login(t),
          token,
        );
        await p.waitOpen();
        const last = (await streamRequests()).pop();
        assert.deepEqual(last.query, { token: '[redacted]' });
        assert.ok(
          Date.parse(last.time) < Date.parse(refused.time) + 4000,
          'connected without waiting out the back-off',
        );

        await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order' });
        await until(async () => (await p.popups()).length === 1);
        await p.page.evaluate(() => /** @type {any} */ (window).__quenmarStream.useAuthStore.getState().logout());
        await until(async () => (await rig.control('GET', '/__test/stream')).open === 0);
        assert.deepEqual(await p.popups(), []);
        assert.equal(await p.page.evaluate(() => localStorage.getItem('pending_notification_target')), null);
        const toasts = (await calls(p, 'show_notification')).length;
        const spoken = (await calls(p, 'speak_text')).length;
        await new Promise((r) => setTimeout(r, 6_000));
        assert.equal(
          (await calls(p, 'show_notification')).length,
          toasts,
          'nothing of the old account is shown after logout',
        );
        assert.equal(
          (await calls(p, 'speak_text')).length,
          spoken,
          'nothing of the old account is spoken after logout',
        );
        assert.equal(
          (await streamRequests()).filter((/** @type {any} */ e) => Date.parse(e.time) > Date.now() - 5_000).length,
          0,
          'no reconnect while logged out',
        );
      } finally {
        await p.context.close();
      }
    },
  );

  test(
    'malformed events on the stream and in the fallback are shown with fallbacks or dropped with a warning; the page keeps working',
    { timeout: 90_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const p = await rig.openPage({ token: await rig.stationToken() });
      /** @type {string[]} */
      const errors = [];
      p.page.on('pageerror', (error) => errors.push(error.message));
      try {
        await p.page.evaluate(async () =>
          (await /** @type {any} */ (window).__quenmarStream.loadWorkbench()).mountPopups(),
        );
        await p.connect();
        await p.waitOpen();
        const card = p.page.getByRole('article');
        const queued = async () => (await p.popups()).length;
        // Within the demo back end's 1 MiB limit for a request body.
        const HUGE = '长'.repeat(100_000);
        // Each pushed alone; a card is checked and closed before the next.
        const table = [
          {
            name: 'texts that are objects and lists, a scene key that is a number, an id that is an object',
            event: 'new_order',
            data: { title: { a: 1 }, content: ['x'], sceneKey: 42, targetId: { id: 1 } },
            shows: '新订单',
          },
          {
            name: 'huge texts',
            event: 'system',
            data: { title: HUGE, content: HUGE, notificationId: 900001 },
            shows: '长'.repeat(50),
          },
          {
            name: 'a scene key that is an object and an id with a lone surrogate',
            event: 'order_status',
            data: { title: '状态更新', sceneKey: { s: 1 }, targetId: 'x\ud800' },
            shows: '状态更新',
          },
          { name: 'no fields at all', event: 'audit', data: {}, shows: '审核通知' },
          { name: 'a named event that is not JSON', event: 'chat', raw: '{not json', warning: '[sse] 解析事件失败:' },
          {
            name: 'a named event that is a list',
            event: 'notification',
            raw: '[1,2,3]',
            warning: '[sse] 解析事件失败:',
          },
          { name: 'an unnamed message that is not JSON', raw: 'hello' },
        ];
        for (const row of table) {
          const { name, event, data, raw, shows, warning } = /** @type {any} */ (row);
          await rig.control('POST', '/__test/stream/push', raw === undefined ? { event, data } : { event, raw });
          if (shows) {
            await until(async () => (await queued()) === 1);
            await card.getByText(shows).first().waitFor();
            await card.getByLabel('关闭').click();
            await until(async () => (await queued()) === 0);
          } else {
            await new Promise((r) => setTimeout(r, 400));
            assert.equal(await queued(), 0, name);
            if (warning)
              assert.ok(
                p.consoleLines.some((l) => l.startsWith('warning: ') && l.includes(warning)),
                name,
              );
          }
        }
        assert.ok(
          p.consoleLines.some((l) => l.includes('[sse] 事件字段无效，已忽略:')),
          'the dropped fields are named',
        );

        // The fallback's next cycle reads malformed rows of all three lists.
        const now = new Date().toISOString();
        const answer = (/** @type {unknown} */ data) => [{ status: 200, json: { code: 0, data } }];
        await rig.control('POST', '/__test/faults', {
          method: 'GET',
          path: '/api/v3/messages',
          steps: answer({
            items: [5, null, { id: 'm-bad', title: { t: 1 }, content: 7, createdAt: now }],
            totalCount: 3,
          }),
        });
        await rig.control('POST', '/__test/faults', {
          method: 'GET',
          path: '/api/v3/orders',
          steps: answer({ list: ['x', { id: { id: 1 }, title: [1], offerName: '鲜牛奶', createdAt: now }] }),
        });
        await rig.control('POST', '/__test/faults', {
          method: 'GET',
          path: '/api/v3/chat/conversations',
          steps: answer({
            items: [{ unreadCount: 3 }, { id: 'c-bad', unreadCount: 1, title: [], preview: {}, updatedAt: now }],
          }),
        });
        await until(async () => (await queued()) === 3, 20_000);
        // A content that is a number is not a text: it reads as missing, as every field of the wrong type does.
        assert.deepEqual(await p.popups(), ['新消息|', '新订单提醒|您有一个新订单「鲜牛奶」待接单', '新消息|']);
        assert.ok(p.consoleLines.some((l) => l.includes('[sse] 轮询记录格式错误，已忽略:')));
        assert.ok(!p.consoleLines.some((l) => l.includes('[sse] 轮询兜底周期异常:')));
        for (let i = 0; i < 3; i++) {
          await card.getByLabel('关闭').click();
          await until(async () => (await queued()) === 2 - i);
        }

        // And the page still works: the next real order shows as a card.
        await rig.control('POST', '/__test/stream/push', {
          event: 'new_order',
          persist: 'order',
          data: { orderTitle: '之后的订单' },
        });
        await card.getByText('您有一个新订单「之后的订单」待接单').waitFor();
        assert.deepEqual(errors, []);
      } finally {
        await p.context.close();
      }
    },
  );

  for (const shape of ['full', 'plain']) {
    test(
      `with list rows ${shape === 'plain' ? 'without' : 'with'} targetKind and sceneKey, an order, an inbox message and a chat pushed in the background are each announced once`,
      { timeout: 60_000 },
      async () => {
        await rig.control('POST', '/__test/reset');
        await rig.control('POST', '/__test/rows', { shape });
        const p = await rig.openPage({ token: await rig.stationToken() });
        try {
          await p.connect();
          await p.waitOpen();
          await p.setWindow({ minimized: true });
          await rig.control('POST', '/__test/stream/push', {
            event: 'new_order',
            persist: 'order',
            data: { orderTitle: '家政保洁 2 小时' },
          });
          await rig.control('POST', '/__test/stream/push', {
            event: 'notification',
            persist: 'inbox',
            data: { title: '审核通过', type: 'notification' },
          });
          await rig.control('POST', '/__test/stream/push', {
            event: 'chat',
            persist: 'chat',
            data: { content: '在吗' },
          });
          await until(async () => (await calls(p, 'show_notification')).length === 3);
          // A whole poll cycle after the pushes finds all three records again.
          await cycleAfter(Date.now());

          assert.deepEqual(
            (await calls(p, 'show_notification')).map((c) => c.args),
            [
              { title: '新订单提醒', body: '您有一个新订单待接单，请及时处理！' },
              { title: '审核通过', body: '' },
              { title: '新消息提醒', body: '您有一条新消息' },
            ],
          );
          assert.equal((await calls(p, 'speak_text')).length, 3);
          assert.ok(
            p.consoleLines.filter((l) => l.includes('[notification] 同事件已分发，跳过重复（防回音）:')).length >= 3,
            'the fallback copies were dropped',
          );
        } finally {
          await p.context.close();
          await rig.control('POST', '/__test/rows', { shape: 'full' });
        }
      },
    );
  }

  test(
    'an account change: A, logout, A is not told again and gets its counts back at once; then B starts with its own',
    { timeout: 90_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      const p = await rig.openPage({ token: await rig.stationToken() });
      try {
        const stores = () =>
          p.page.evaluate(async () => {
            const w = await /** @type {any} */ (window).__quenmarStream.loadWorkbench();
            return {
              pending: w.useOrderStore.getState().pendingCount,
              unread: w.useNotificationStore.getState().unreadCount,
              chat: w.useChatStore.getState().unreadCount,
            };
          });
        const auth = (/** @type {string} */ action, /** @type {string} */ token = '') =>
          p.page.evaluate(
            ([a, t]) => /** @type {any} */ (window).__quenmarStream.useAuthStore.getState()[a](t),
            /** @type {const} */ ([action, token]),
          );
        const lastBadge = async () => (await calls(p, 'set_tray_badge')).at(-1)?.args.count;
        await p.page.evaluate(async () =>
          (await /** @type {any} */ (window).__quenmarStream.loadWorkbench()).startStores(),
        );
        await p.connect();
        await p.waitOpen();
        await rig.control('POST', '/__test/stream/push', {
          event: 'new_order',
          persist: 'order',
          data: { orderTitle: '鲜牛奶 2 箱' },
        });
        await until(async () => (await p.popups()).length === 1);
        const spoken = (await calls(p, 'speak_text')).length;

        await auth('logout');
        assert.deepEqual(await p.popups(), [], 'the queue goes with the account');
        assert.deepEqual(await stores(), { pending: 0, unread: 0, chat: 0 });
        await until(async () => (await lastBadge()) === 0);

        // The same account again: its counts at once, not after the 30 s poll.
        const overview = async (/** @type {string} */ token) =>
          (
            await (
              await fetch(`${rig.origin}/api/v3/station/overview`, { headers: { Authorization: `Bearer ${token}` } })
            ).json()
          ).data;
        const again = await rig.stationToken();
        const at = Date.now();
        await auth('login', again);
        const { pendingCount } = await overview(again);
        await until(async () => (await stores()).pending === pendingCount && (await stores()).unread > 0, 10_000);
        assert.ok(Date.now() - at < 10_000);
        await until(async () => (await lastBadge()) === (await stores()).unread);
        await p.waitOpen();
        await cycleAfter(Date.now());
        assert.deepEqual(await p.popups(), [], 'what A was told is not told again');
        assert.equal((await calls(p, 'speak_text')).length, spoken);

        // Another account: the community manager, who has no station figures.
        await auth('logout');
        await auth('login', await rig.stationToken('13800000002'));
        await p.waitOpen();
        await new Promise((r) => setTimeout(r, 1_500));
        assert.deepEqual(await stores(), { pending: 0, unread: 0, chat: 0 });
        assert.equal(await lastBadge(), 0);
      } finally {
        await p.context.close();
      }
    },
  );
});
