import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';

const api = vi.hoisted(() => ({
  getMessages: vi.fn(),
  getUnreadCount: vi.fn(),
  getOrders: vi.fn(),
  getConversations: vi.fn(),
}));
vi.mock('@/api/inbox', () => ({ getMessages: api.getMessages, getUnreadCount: api.getUnreadCount }));
vi.mock('@/api/orders', () => ({ getOrders: api.getOrders }));
vi.mock('@/api/chat', () => ({ getConversations: api.getConversations }));

class FakeEventSource {
  static instances: FakeEventSource[] = [];
  readyState = 0;
  onopen: (() => void) | null = null;
  onmessage: ((m: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  listeners = new Map<string, ((m: MessageEvent) => void)[]>();
  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
  }
  addEventListener(name: string, fn: (m: MessageEvent) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }
  close() {
    this.readyState = 2;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  message(data: string) {
    this.onmessage?.({ data } as MessageEvent);
  }
  named(name: string, data: unknown) {
    for (const fn of this.listeners.get(name) ?? [])
      fn({ data: typeof data === 'string' ? data : JSON.stringify(data) } as MessageEvent);
  }
  fail() {
    this.onerror?.();
  }
}

type Stream = typeof import('@/services/notificationStream');
let stream: Stream;
let auth: typeof import('@/stores/useAuthStore');
let popups: typeof import('@/stores/usePopupStore');
let status: typeof import('@/stores/useStreamStatusStore');
let stopBindings: () => void;
let host: FakeHost;
let focused = true;
let minimized = false;
const ORIGIN = 'http://127.0.0.1:8787';

const latest = () => FakeEventSource.instances[FakeEventSource.instances.length - 1];
const cmds = (name: string) => host.requests.filter((r) => r.cmd === name).map((r) => r.args);
const logged = (spy: 'log' | 'warn', first: string) =>
  vi.mocked(console[spy]).mock.calls.filter((c) => String(c[0]).startsWith(first));
const flush = () => vi.advanceTimersByTimeAsync(1);
const loginAs = (id: string, token: string) => auth.useAuthStore.setState({ token, isLoggedIn: true, user: { id } });
const logout = () => auth.useAuthStore.setState({ token: null, isLoggedIn: false, user: null });
const emptyAnswers = () => {
  api.getMessages.mockResolvedValue({ list: [], total: 0 });
  api.getOrders.mockResolvedValue({ list: [] });
  api.getConversations.mockResolvedValue({ items: [] });
  api.getUnreadCount.mockResolvedValue({ count: 0 });
};

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  localStorage.clear();
  FakeEventSource.instances = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  for (const fn of Object.values(api)) fn.mockReset();
  emptyAnswers();
  focused = true;
  minimized = false;
  host = installFakeHost();
  for (const cmd of ['show_notification', 'speak_text', 'play_voice_announcement', 'request_user_attention'])
    host.on(cmd, () => ({ value: null }));
  host.on('get_dnd', () => ({ value: false }));
  host.on('plugin:window|is_minimized', () => ({ value: minimized }));
  host.on('plugin:window|is_focused', () => ({ value: focused }));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  auth = await import('@/stores/useAuthStore');
  popups = await import('@/stores/usePopupStore');
  status = await import('@/stores/useStreamStatusStore');
  stream = await import('@/services/notificationStream');
  // The app root ties the stream to the session, the pop-up queue and the status store.
  stopBindings = (await import('@/stores/alertBindings')).startAlertBindings();
  loginAs('u-a', 'tok a+b/c');
});

afterEach(() => {
  stream.shutdownNotificationStream();
  stopBindings();
  host.close();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('notificationEventKey', () => {
  it.each([
    [{ type: 'x', notificationId: 42, messageId: 5 }, 'n:42'],
    [{ type: 'x', notificationId: 0 }, 'n:0'],
    [{ type: 'x', messageId: 5, targetId: 3 }, 'm:5'],
    [{ type: 'x', targetKind: 'order', targetId: 7, sceneKey: 's', createdAt: 't' }, 'order|7|s'],
    [{ type: 'x', targetKind: 'order', targetId: 0, createdAt: '2026-01-01' }, 'order|0||2026-01-01'],
    [{ type: 'x', targetKind: 'k', sceneKey: 's', title: 'a', content: 'b' }, 'k||s|a|b'],
    [{ type: 'x' }, '||||'],
  ])('%j is keyed %s', (event, key) => {
    expect(stream.notificationEventKey(event)).toBe(key);
  });
});

describe('connection', () => {
  it('opens with the encoded token and logs the URL without it', async () => {
    await stream.connectNotificationStream(ORIGIN);
    expect(latest().url).toBe(`${ORIGIN}/api/v3/notification-stream?token=tok%20a%2Bb%2Fc`);
    expect(logged('log', '[sse] 连接通知流:')).toEqual([['[sse] 连接通知流:', `${ORIGIN}/api/v3/notification-stream`]]);
    const everything = JSON.stringify([vi.mocked(console.log).mock.calls, vi.mocked(console.warn).mock.calls]);
    expect(everything).not.toContain('tok');
    latest().open();
    expect(stream.isNotificationStreamOpen()).toBe(true);
    expect(status.useStreamStatusStore.getState()).toMatchObject({
      connected: true,
      connecting: false,
      pollingFallback: false,
    });
  });

  it('without a token the URL carries no query', async () => {
    logout();
    await stream.connectNotificationStream(ORIGIN);
    expect(latest().url).toBe(`${ORIGIN}/api/v3/notification-stream`);
  });

  it('failed attempts wait 1, 2 and 4 s, an open resets the wait, and it never exceeds 30 s', async () => {
    await stream.connectNotificationStream(ORIGIN);
    const waits: number[] = [];
    const attempt = async () => {
      const before = FakeEventSource.instances.length;
      const start = Date.now();
      latest().fail();
      while (FakeEventSource.instances.length === before) await vi.advanceTimersByTimeAsync(100);
      waits.push(Date.now() - start);
    };
    for (let i = 0; i < 3; i++) await attempt();
    latest().open();
    await attempt();
    for (let i = 0; i < 6; i++) await attempt();
    expect(waits).toEqual([1000, 2000, 4000, 1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(logged('log', '[sse] 重连中 (延迟:')[0]).toEqual(['[sse] 重连中 (延迟:', 1000, 'ms)']);
    expect(api.getUnreadCount).toHaveBeenCalledTimes(10);
  });

  it('a silent open stream is replaced at the first watchdog tick after 35 s', async () => {
    await stream.connectNotificationStream(ORIGIN);
    const first = latest();
    first.open();
    await vi.advanceTimersByTimeAsync(30_000);
    first.message('ping');
    first.named('heartbeat', '');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(first.readyState).toBe(1);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(first.readyState).toBe(2);
    expect(logged('warn', '[sse] 心跳超时')).toEqual([['[sse] 心跳超时（35s 无数据），判定连接假死，强制重连']]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(FakeEventSource.instances).toHaveLength(2);
    expect(cmds('speak_text')).toEqual([]);
  });

  it('an attempt stuck connecting is replaced between 10 and 25 s', async () => {
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(latest().readyState).toBe(2);
    expect(logged('warn', '[sse] CONNECTING')).toEqual([['[sse] CONNECTING 状态卡住超过 10s，强制关闭重连']]);
  });
});

describe('dispatch', () => {
  const order = {
    title: '新订单提醒',
    content: '您有一个新订单「家政保洁」待接单',
    targetKind: 'order',
    targetId: 7,
    sceneKey: 'seller_new_order',
  };

  it.each([
    ['focused', false],
    ['minimized', true],
    ['unfocused', false],
  ])(
    '%s window: pop-up in the foreground, toast and attention in the background, voice in both',
    async (name, isMin) => {
      minimized = isMin;
      focused = name === 'focused';
      await stream.connectNotificationStream(ORIGIN);
      latest().open();
      latest().named('new_order', { ...order, type: 'ignored' });
      await vi.advanceTimersByTimeAsync(20);
      const expected =
        name === 'focused' ? { popups: 1, toasts: 0, attention: 0 } : { popups: 0, toasts: 1, attention: 1 };
      expect({
        popups: popups.usePopupStore.getState().items.length,
        toasts: cmds('show_notification').length,
        attention: cmds('request_user_attention').length,
      }).toEqual(expected);
      expect(cmds('speak_text')).toEqual([{ text: '新订单提醒。您有一个新订单 家政保洁 待接单。' }]);
      if (expected.popups)
        expect(popups.usePopupStore.getState().items[0]).toMatchObject({ type: 'new_order', targetId: 7 });
      else expect(cmds('request_user_attention')).toEqual([{ kind: 'informational' }]);
    },
  );

  it.each([
    ['answers', 'answer', 20, 1],
    ['never answers get_dnd', 'hold', 1_000, 0],
  ])('in the background the listeners run after the toast when the host %s', async (_name, dnd, wait, toasts) => {
    minimized = true;
    if (dnd === 'hold') host.on('get_dnd', () => 'hold');
    const toastsSeen: number[] = [];
    stream.subscribeNotificationEvents(() => toastsSeen.push(cmds('show_notification').length));
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named('new_order', order);
    await vi.advanceTimersByTimeAsync(wait - 10);
    expect(toastsSeen).toEqual(dnd === 'hold' ? [] : [toasts]);
    await vi.advanceTimersByTimeAsync(20);
    expect(toastsSeen).toEqual([toasts]);
    // The held call ends here, not in the next test.
    await vi.advanceTimersByTimeAsync(5_000);
  });

  it.each([
    ['shown', { value: null }],
    ['refused', { error: 'org.freedesktop.Notifications was not provided' }],
  ] as const)('in the background the attention request goes out only after the toast is %s', async (_name, answer) => {
    minimized = true;
    host.on('show_notification', () => 'hold');
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named('new_order', order);
    await vi.advanceTimersByTimeAsync(300);
    const toast = host.requests.find((r) => r.cmd === 'show_notification');
    expect(toast).toBeDefined();
    expect(cmds('request_user_attention')).toEqual([]);
    host.reply(toast!.id, answer);
    await vi.advanceTimersByTimeAsync(20);
    expect(
      host.requests.map((r) => r.cmd).filter((c) => c === 'show_notification' || c === 'request_user_attention'),
    ).toEqual(['show_notification', 'request_user_attention']);
  });

  it('listeners waiting for the toast are not told an alert of an account that ended', async () => {
    minimized = true;
    host.on('show_notification', () => 'hold');
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named('new_order', order);
    await vi.advanceTimersByTimeAsync(20);
    expect(cmds('show_notification')).toHaveLength(1);
    logout();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(seen).not.toHaveBeenCalled();
  });

  it('keep-alives and bad payloads dispatch nothing; an unnamed message defaults to notification', async () => {
    const seen: string[] = [];
    stream.subscribeNotificationEvents((e) => seen.push(`${e.type}:${e.title}`));
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().message('ping');
    latest().message('__heartbeat__');
    latest().message('{not json');
    latest().named('system', 'not json');
    latest().message(JSON.stringify({ title: '公告', notificationId: 1 }));
    latest().message(JSON.stringify({ type: 'income', title: '收入', notificationId: 2 }));
    await vi.advanceTimersByTimeAsync(20);
    expect(seen).toEqual(['notification:公告', 'income:收入']);
    expect(logged('warn', '[sse] 解析事件失败:')).toHaveLength(1);
  });

  it('the same inbox message on the stream and in a poll cycle is dispatched once', async () => {
    const seen: unknown[] = [];
    stream.subscribeNotificationEvents((e) => seen.push(e.notificationId));
    const listener = vi.fn(() => {
      throw new Error('broken listener');
    });
    stream.subscribeNotificationEvents(listener);
    api.getMessages.mockResolvedValue({ list: [], total: 0 });
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named('notification', { title: '审核通过', notificationId: 42 });
    await vi.advanceTimersByTimeAsync(20);
    api.getMessages.mockResolvedValue({
      list: [{ id: 42, type: 'notification', title: '审核通过', createdAt: new Date().toISOString() }],
      total: 1,
    });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(seen).toEqual([42]);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(logged('log', '[notification] 同事件已分发')).toEqual([
      ['[notification] 同事件已分发，跳过重复（防回音）:', 'n:42'],
    ]);
  });

  it('two copies arriving together yield one dispatch', async () => {
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await Promise.all([
      stream.dispatchNotificationEvent({ type: 'chat', messageId: 3 }),
      stream.dispatchNotificationEvent({ type: 'chat', messageId: 3 }),
      flush(),
    ]);
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it('the key sets stay bounded at 200', async () => {
    focused = true;
    for (let i = 0; i < 500; i++) {
      const done = stream.dispatchNotificationEvent({ type: 'system', notificationId: i });
      await flush();
      await done;
    }
    expect(stream.notificationStreamSizes().dispatchedKeys).toBe(200);
    // The oldest fell out, so it counts as new again.
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await Promise.all([stream.dispatchNotificationEvent({ type: 'system', notificationId: 0 }), flush()]);
    await Promise.all([stream.dispatchNotificationEvent({ type: 'system', notificationId: 499 }), flush()]);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('polling fallback', () => {
  const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString();

  it('announces what is newer than 5 minutes before it started, and only that', async () => {
    api.getMessages.mockResolvedValue({
      list: [
        { id: 1, title: '旧消息', createdAt: minutesAgo(10) },
        { id: 2, title: '新消息A', createdAt: minutesAgo(2) },
      ],
      total: 2,
    });
    api.getOrders.mockResolvedValue({
      list: [{ id: 9, offerName: '鲜牛奶', targetKind: 'order', createdAt: minutesAgo(1) }],
    });
    const seen: NotificationEventLike[] = [];
    stream.subscribeNotificationEvents((e) => seen.push(e));
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(5_100);
    expect(seen.map((e) => [e.type, e.title, e.content])).toEqual([
      ['notification', '新消息A', ''],
      ['new_order', '新订单提醒', '您有一个新订单「鲜牛奶」待接单'],
    ]);
    expect(logged('log', '[sse] 轮询完成')[0]).toEqual(['[sse] 轮询完成，已处理:', 3, '实际分发:', 2]);
  });

  it('a conversation going 0, 2, 2, 3 with new message ids is announced twice', async () => {
    const counts = [0, 2, 2, 3, 1];
    let cycle = 0;
    api.getConversations.mockImplementation(async () => ({
      items: [{ id: 'c1', unreadCount: counts[cycle], lastMessageId: `m${cycle++}`, preview: 'hi' }],
    }));
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(20_100);
    expect(cycle).toBe(5);
    expect(seen.mock.calls.map(([e]) => e.messageId)).toEqual(['m1', 'm3']);
  });

  it('with 500 unread messages and 300 pending orders each is announced once and the cadence still slows', async () => {
    const now = new Date().toISOString();
    const unread = Array.from({ length: 500 }, (_, i) => ({ id: `n${i}`, title: `消息${i}`, createdAt: now }));
    api.getMessages.mockImplementation(async ({ page, pageSize }: { page: number; pageSize: number }) => ({
      list: unread.slice((page - 1) * pageSize, page * pageSize),
      total: unread.length,
    }));
    // The order list is not paged by the fallback; a back end may still send more than the capacity.
    api.getOrders.mockResolvedValue({
      list: Array.from({ length: 300 }, (_, i) => ({ id: i + 1, title: `订单${i}`, createdAt: now })),
    });
    const seen = new Map<string, number>();
    stream.subscribeNotificationEvents((e) => {
      const key = `${e.type}:${e.notificationId ?? e.targetId}`;
      seen.set(key, (seen.get(key) ?? 0) + 1);
    });
    await stream.connectNotificationStream(ORIGIN);
    // The first cycle dispatches 800 alerts; then three empty cycles at 5 s and one at 30 s.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(seen.size).toBe(800);
    expect([...seen].filter(([, n]) => n !== 1).slice(0, 5)).toEqual([]);
    expect(logged('log', '[sse] 轮询连续空跑').length).toBeGreaterThanOrEqual(2);
    const cycles = api.getOrders.mock.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(api.getOrders.mock.calls.length - cycles).toBe(2);
    expect(seen.size).toBe(800);
    // Bounded by what the latest cycle returned; older ids still go first.
    expect(stream.notificationStreamSizes()).toMatchObject({ seenInboxIds: 500, seenOrderIds: 300 });
    unread.splice(0, 500, { id: 'fresh', title: '新的', createdAt: new Date().toISOString() });
    api.getOrders.mockResolvedValue({ list: [] });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(seen.get('notification:fresh')).toBe(1);
    expect(stream.notificationStreamSizes()).toMatchObject({ seenInboxIds: 200 });
  });

  it('overlapping slow cycles over a growing unread list still announce each message once', async () => {
    const now = () => new Date().toISOString();
    // Newest first, as the back end lists them; 100 more arrive before every cycle's first page.
    let unread: { id: string; title: string; createdAt: string }[] = [];
    let next = 0;
    api.getMessages.mockImplementation(async ({ page, pageSize }: { page: number; pageSize: number }) => {
      if (page === 1 && next < 600) {
        const fresh = Array.from({ length: 100 }, () => ({ id: `m${next}`, title: `消息${next++}`, createdAt: now() }));
        unread = [...fresh.reverse(), ...unread];
      }
      // Slow pages: a cycle of several pages outlasts the 5 s cadence.
      await new Promise((resolve) => setTimeout(resolve, 2_000));
      return { list: unread.slice((page - 1) * pageSize, page * pageSize), total: unread.length };
    });
    const seen = new Map<string, number>();
    stream.subscribeNotificationEvents((e) =>
      seen.set(String(e.notificationId), (seen.get(String(e.notificationId)) ?? 0) + 1),
    );
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(200_000);
    expect(seen.size).toBe(600);
    expect([...seen].filter(([, n]) => n !== 1).slice(0, 5)).toEqual([]);
  });

  it('three empty cycles slow it to 30 s; a new order brings back 5 s', async () => {
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(10_100);
    expect(api.getOrders).toHaveBeenCalledTimes(3);
    expect(logged('log', '[sse] 轮询连续空跑')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(25_000);
    expect(api.getOrders).toHaveBeenCalledTimes(3);
    api.getOrders.mockResolvedValue({ list: [{ id: 5, title: 't' }] });
    await vi.advanceTimersByTimeAsync(5_100);
    expect(api.getOrders).toHaveBeenCalledTimes(4);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(api.getOrders).toHaveBeenCalledTimes(5);
  });

  it('each source fails alone and the cycle goes on', async () => {
    api.getMessages.mockRejectedValue(new Error('inbox down'));
    api.getConversations.mockRejectedValue(new Error('chat down'));
    api.getOrders.mockResolvedValue({ list: [{ id: 5, title: '牛奶' }] });
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(20);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(logged('warn', '[sse] 轮询未读消息失败:')).toHaveLength(1);
    expect(logged('warn', '[sse] 轮询聊天会话失败:')).toHaveLength(1);
  });
});

type NotificationEventLike = import('@/services/notificationStream').NotificationEvent;

describe('logout ends what belongs to the old account', () => {
  it('closes the stream, clears queue and target, drops late alerts, and reconnects at once after login', async () => {
    await stream.connectNotificationStream(ORIGIN);
    const old = latest();
    old.open();
    old.named('new_order', { title: '旧订单', targetKind: 'order', targetId: 1 });
    await vi.advanceTimersByTimeAsync(20);
    expect(popups.usePopupStore.getState().items).toHaveLength(1);

    // An alert whose background test is still waiting when the account ends.
    host.on('plugin:window|is_minimized', () => 'hold');
    const late = stream.dispatchNotificationEvent({
      type: 'new_order',
      title: '迟到',
      targetKind: 'order',
      targetId: 2,
    });
    logout();
    const held = host.requests.filter((r) => r.cmd === 'plugin:window|is_minimized').pop()!;
    host.reply(held.id, { value: true });
    await late;
    host.on('plugin:window|is_minimized', () => ({ value: minimized }));

    expect(old.readyState).toBe(2);
    expect(stream.isNotificationStreamOpen()).toBe(false);
    expect(popups.usePopupStore.getState().items).toEqual([]);
    expect(localStorage.getItem('pending_notification_target')).toBeNull();
    expect(status.useStreamStatusStore.getState()).toMatchObject({ connected: false, pollingFallback: false });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeEventSource.instances).toHaveLength(1);
    expect(cmds('show_notification')).toEqual([]);

    loginAs('u-b', 'new-token');
    expect(FakeEventSource.instances).toHaveLength(2);
    expect(latest().url).toBe(`${ORIGIN}/api/v3/notification-stream?token=new-token`);
    // The next account may receive an alert with the same key as the previous one.
    latest().open();
    latest().named('new_order', { title: '新账号订单', targetKind: 'order', targetId: 1 });
    await vi.advanceTimersByTimeAsync(20);
    expect(popups.usePopupStore.getState().items.map((i) => i.title)).toEqual(['新账号订单']);
  });

  it('a poll cycle of the old account that answers after logout announces nothing', async () => {
    let answer!: (v: unknown) => void;
    api.getMessages.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await stream.connectNotificationStream(ORIGIN);
    logout();
    answer({ list: [{ id: 8, title: '旧', createdAt: new Date().toISOString() }], total: 1 });
    await vi.advanceTimersByTimeAsync(20);
    expect(seen).not.toHaveBeenCalled();
    expect(cmds('speak_text')).toEqual([]);
  });

  it('a shut-down stream stays down across a login', async () => {
    await stream.connectNotificationStream(ORIGIN);
    stream.shutdownNotificationStream();
    loginAs('u-b', 'other');
    expect(FakeEventSource.instances).toHaveLength(1);
  });
});

describe('malformed alerts are shown with fallbacks or dropped with a warning', () => {
  const HUGE = '长'.repeat(100_000);
  const CUT = '长'.repeat(1_000);
  const FIELD_WARNING = '[sse] 事件字段无效，已忽略:';
  const PARSE_WARNING = '[sse] 解析事件失败:';
  const good = { title: '后来的正常订单', targetKind: 'order', targetId: 999, sceneKey: 'seller_new_order' };

  it.each([
    {
      name: 'a title that is an object',
      name_: 'new_order',
      data: { title: { text: 'x' }, content: '内容', targetId: 1 },
      card: { title: undefined, content: '内容', targetId: 1 },
      warned: [FIELD_WARNING],
    },
    {
      name: 'a content that is a list',
      name_: 'system',
      data: { title: '公告', content: ['a', 'b'], notificationId: 2 },
      card: { title: '公告', content: undefined },
      warned: [FIELD_WARNING],
    },
    {
      name: 'a scene key that is a number',
      name_: 'order_status',
      data: { title: '更新', sceneKey: 7, targetId: 3 },
      card: { sceneKey: '7', targetId: 3 },
      warned: [],
    },
    {
      name: 'a scene key that is an object',
      name_: 'order_status',
      data: { title: '更新', sceneKey: { s: 1 }, targetId: 4 },
      card: { sceneKey: undefined, targetId: 4 },
      warned: [FIELD_WARNING],
    },
    {
      name: 'ids that are objects or lists',
      name_: 'new_order',
      data: { title: '订单', targetId: { id: 5 }, notificationId: [5], messageId: true },
      card: { title: '订单', targetId: undefined },
      warned: [FIELD_WARNING],
    },
    {
      name: 'no fields at all',
      name_: 'audit',
      data: {},
      card: { type: 'audit', title: undefined, content: undefined },
      warned: [],
    },
    {
      name: 'huge texts, cut',
      name_: 'system',
      data: { title: HUGE, content: HUGE, notificationId: 6 },
      card: { title: CUT, content: CUT },
      warned: [],
    },
    { name: 'a named event that is not JSON', name_: 'system', data: '{not json', card: null, warned: [PARSE_WARNING] },
    { name: 'a named event that is a list', name_: 'chat', data: '[1,2]', card: null, warned: [PARSE_WARNING] },
    { name: 'a named event that is null', name_: 'new_order', data: 'null', card: null, warned: [PARSE_WARNING] },
    {
      name: 'an unnamed message whose type is not a text',
      name_: null,
      data: { type: { t: 1 }, title: '公告', notificationId: 8 },
      card: { type: 'notification', title: '公告' },
      warned: [],
    },
    { name: 'an unnamed message that is not JSON', name_: null, data: 'hello', card: null, warned: [] },
  ])('through the stream: $name', async ({ name_, data, card, warned }) => {
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    if (name_ === null) latest().message(typeof data === 'string' ? data : JSON.stringify(data));
    else latest().named(name_, data);
    await vi.advanceTimersByTimeAsync(20);
    const items = popups.usePopupStore.getState().items;
    if (card === null) expect(items).toEqual([]);
    else {
      expect(items).toHaveLength(1);
      expect(items[0]).toMatchObject(card);
      for (const field of ['title', 'content', 'targetKind', 'sceneKey'] as const) {
        expect(['string', 'undefined']).toContain(typeof items[0][field]);
      }
    }
    const warnings = vi.mocked(console.warn).mock.calls.map((c) => String(c[0]));
    expect(warnings.filter((w) => w === FIELD_WARNING || w === PARSE_WARNING)).toEqual(warned);
    // The stream goes on: the next alert still arrives.
    latest().named('new_order', good);
    await vi.advanceTimersByTimeAsync(20);
    expect(popups.usePopupStore.getState().items.at(-1)).toMatchObject({ title: '后来的正常订单' });
  });

  it('in the background a malformed alert gives a toast of texts, with the fallback title', async () => {
    focused = false;
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named('system', { title: ['x'], content: { y: 1 }, notificationId: 9 });
    await vi.advanceTimersByTimeAsync(20);
    expect(cmds('show_notification')).toEqual([{ title: '新通知', body: '' }]);
  });

  const now = () => new Date().toISOString();
  it.each([
    {
      name: 'rows that are not objects are left out, the others announced',
      messages: [null, 'x', 5, ['a'], { id: 1, title: '正常消息', createdAt: now() }],
      told: [['notification', '正常消息', '']],
      warned: true,
    },
    {
      name: 'an inbox row with an object title and a number content',
      messages: [{ id: 2, type: 7, title: { t: 1 }, content: 5, createdAt: now() }],
      told: [['notification', '新消息', '5']],
      warned: false,
    },
    {
      name: 'an inbox row whose time is not a text counts as new',
      messages: [{ id: 3, title: '时间不对', createdAt: { at: 1 } }],
      told: [['notification', '时间不对', '']],
      warned: false,
    },
    {
      name: 'an order whose title is a list and whose id is an object',
      orders: [{ id: { id: 1 }, title: ['x'], offerName: '鲜牛奶', createdAt: now() }, 'not a row'],
      told: [['new_order', '新订单提醒', '您有一个新订单「鲜牛奶」待接单']],
      warned: true,
    },
    {
      name: 'a conversation without an id is left out; odd counts and texts fall back',
      conversations: [
        { unreadCount: 2 },
        { id: 'c1', unreadCount: '3' },
        { id: 'c2', unreadCount: 1, title: {}, preview: [], updatedAt: now() },
      ],
      told: [['chat', '新消息', '']],
      warned: true,
    },
  ])('through the fallback: $name', async ({ messages = [], orders = [], conversations = [], told, warned }) => {
    api.getMessages.mockResolvedValue({ list: messages, total: messages.length });
    api.getOrders.mockResolvedValue({ list: orders });
    api.getConversations.mockResolvedValue({ items: conversations });
    const seen: NotificationEventLike[] = [];
    stream.subscribeNotificationEvents((e) => seen.push(e));
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(5_100);
    expect(seen.map((e) => [e.type, e.title, e.content])).toEqual(told);
    expect(logged('warn', '[sse] 轮询记录格式错误，已忽略:').length > 0).toBe(warned);
    expect(logged('warn', '[sse] 轮询兜底周期异常:')).toEqual([]);
    // Every cycle completes, the one after the first included.
    expect(logged('log', '[sse] 轮询完成，已处理:')).toHaveLength(2);
  });
});

describe('one alert is announced once, from the stream and the fallback, whatever fields the rows carry', () => {
  const now = () => new Date().toISOString();
  const order = {
    title: '新订单提醒',
    content: '您有一个新订单「鲜牛奶」待接单',
    targetKind: 'order',
    targetId: 7,
    sceneKey: 'seller_new_order',
  };
  const inbox = { title: '审核通过', notificationId: 42, targetKind: 'order', targetId: 7, sceneKey: 'review_idle' };
  const chat = {
    title: '李阿姨',
    content: '牛奶什么时候到？',
    targetKind: 'conversation',
    targetId: 'c1',
    sceneKey: 'chat_new_message',
    messageId: 'm9',
  };
  type Answers = { messages?: unknown[]; orders?: unknown[]; conversations?: unknown[] };
  const cases: { name: string; event: [string, Record<string, unknown>]; rows: Answers }[] = [
    {
      name: 'an order, both with kind and scene',
      event: ['new_order', order],
      rows: {
        orders: [{ id: 7, title: '鲜牛奶', targetKind: 'order', sceneKey: 'seller_new_order', createdAt: now() }],
      },
    },
    {
      name: 'an order, the rows without kind and scene, the id as text',
      event: ['new_order', order],
      rows: { orders: [{ id: '7', title: '鲜牛奶', createdAt: now() }] },
    },
    {
      name: 'an order, the stream without kind and scene',
      event: ['new_order', { ...order, targetKind: undefined, sceneKey: undefined }],
      rows: {
        orders: [{ id: 7, title: '鲜牛奶', targetKind: 'order', sceneKey: 'seller_new_order', createdAt: now() }],
      },
    },
    {
      name: 'an order, also in the inbox',
      event: ['new_order', order],
      rows: {
        messages: [
          {
            id: 50,
            type: 'new_order',
            title: '新订单提醒',
            targetKind: 'order',
            targetId: 7,
            sceneKey: 'seller_new_order',
            createdAt: now(),
          },
        ],
        orders: [{ id: 7, title: '鲜牛奶', createdAt: now() }],
      },
    },
    {
      name: 'an inbox message, both with kind and scene',
      event: ['notification', inbox],
      rows: {
        messages: [
          {
            id: 42,
            type: 'notification',
            title: '审核通过',
            targetKind: 'order',
            targetId: 7,
            sceneKey: 'review_idle',
            createdAt: now(),
          },
        ],
      },
    },
    {
      name: 'an inbox message, the rows without kind and scene',
      event: ['notification', inbox],
      rows: { messages: [{ id: '42', type: 'notification', title: '审核通过', targetId: 7, createdAt: now() }] },
    },
    {
      name: 'an inbox message, the stream without its id, the rows without kind and scene',
      event: ['notification', { ...inbox, notificationId: undefined }],
      rows: { messages: [{ id: 43, type: 'notification', title: '审核通过', targetId: 7, createdAt: now() }] },
    },
    {
      name: 'a chat, the rows with their kind',
      event: ['chat', chat],
      rows: {
        conversations: [
          {
            id: 'c1',
            title: '李阿姨',
            preview: '牛奶什么时候到？',
            unreadCount: 1,
            lastMessageId: 'm9',
            targetKind: 'order',
            updatedAt: now(),
          },
        ],
      },
    },
    {
      name: 'a chat, the rows without kind and scene',
      event: ['chat', chat],
      rows: {
        conversations: [
          {
            id: 'c1',
            title: '李阿姨',
            preview: '牛奶什么时候到？',
            unreadCount: 1,
            lastMessageId: 'm9',
            updatedAt: now(),
          },
        ],
      },
    },
    {
      name: 'a chat, the rows without kind, scene and last message id',
      event: ['chat', chat],
      rows: {
        conversations: [{ id: 'c1', title: '李阿姨', preview: '牛奶什么时候到？', unreadCount: 1, updatedAt: now() }],
      },
    },
  ];
  const answer = ({ messages = [], orders = [], conversations = [] }: Answers) => {
    api.getMessages.mockResolvedValue({ list: messages, total: messages.length });
    api.getOrders.mockResolvedValue({ list: orders });
    api.getConversations.mockResolvedValue({ items: conversations });
  };

  describe.each(['the stream first', 'the fallback first'])('%s', (first) => {
    it.each(cases)('$name', async ({ event: [name, data], rows }) => {
      const seen = vi.fn();
      stream.subscribeNotificationEvents(seen);
      if (first === 'the fallback first') answer(rows);
      await stream.connectNotificationStream(ORIGIN);
      latest().open();
      await vi.advanceTimersByTimeAsync(20);
      if (first === 'the stream first') {
        latest().named(name, data);
        await vi.advanceTimersByTimeAsync(20);
        answer(rows);
        await vi.advanceTimersByTimeAsync(5_000);
      } else {
        latest().named(name, data);
        await vi.advanceTimersByTimeAsync(20);
      }
      expect(seen).toHaveBeenCalledTimes(1);
      expect(popups.usePopupStore.getState().items).toHaveLength(1);
      expect(cmds('speak_text')).toHaveLength(1);
      expect(logged('log', '[notification] 同事件已分发，跳过重复（防回音）:').length).toBeGreaterThan(0);
    });
  });

  it.each([
    {
      name: 'two orders',
      event: ['new_order', order] as const,
      rows: { orders: [{ id: 8, title: '大米', createdAt: now() }] },
    },
    {
      name: 'a status update of the same order',
      event: ['order_status', { ...order, sceneKey: 'proxy_purchase_status' }] as const,
      rows: { orders: [{ id: 7, title: '鲜牛奶', createdAt: now() }] },
    },
    {
      name: 'two chat messages in one conversation',
      event: ['chat', chat] as const,
      rows: { conversations: [{ id: 'c1', unreadCount: 2, lastMessageId: 'm10', updatedAt: now() }] },
    },
  ])('$name stay two alerts', async ({ event: [name, data], rows }) => {
    const seen = vi.fn();
    stream.subscribeNotificationEvents(seen);
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named(name, data);
    await vi.advanceTimersByTimeAsync(20);
    answer(rows);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(seen).toHaveBeenCalledTimes(2);
  });
});

describe('an account change: what one account was told is not told to it again; another account starts clean', () => {
  const now = () => new Date().toISOString();
  const rows = () => {
    api.getMessages.mockResolvedValue({ list: [{ id: 1, title: '审核通过', createdAt: now() }], total: 1 });
    api.getOrders.mockResolvedValue({ list: [{ id: 7, title: '鲜牛奶', createdAt: now() }] });
    api.getConversations.mockResolvedValue({
      items: [{ id: 'c1', title: '李阿姨', unreadCount: 1, lastMessageId: 'm1', updatedAt: now() }],
    });
  };
  const queued = () => popups.usePopupStore.getState().items.map((i) => i.title);

  it.each([
    { name: 'A, logout, A', next: 'u-a', told: [] },
    { name: 'A, logout, B', next: 'u-b', told: ['审核通过', '新订单提醒', '李阿姨'] },
  ])('$name', async ({ next, told }) => {
    rows();
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    await vi.advanceTimersByTimeAsync(50);
    expect(queued()).toEqual(['审核通过', '新订单提醒', '李阿姨']);
    const spoken = cmds('speak_text').length;

    logout();
    expect(queued()).toEqual([]);
    loginAs(next, 'tok-2');
    // The next account connects at once; its first cycle runs with the connection.
    latest().open();
    latest().named('new_order', {
      title: '新订单提醒',
      targetKind: 'order',
      targetId: 7,
      sceneKey: 'seller_new_order',
    });
    await vi.advanceTimersByTimeAsync(5_050);
    expect(queued().sort()).toEqual([...told].sort());
    expect(cmds('speak_text').length - spoken).toBe(told.length);
    expect(stream.notificationStreamSizes()).toMatchObject({ seenInboxIds: 1, seenOrderIds: 1, conversations: 1 });
  });

  it('an alert whose dispatch the logout cut short counts as not told', async () => {
    host.on('plugin:window|is_minimized', () => 'hold');
    rows();
    api.getOrders.mockResolvedValue({ list: [] });
    api.getConversations.mockResolvedValue({ items: [] });
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(20);
    const held = host.requests.filter((r) => r.cmd === 'plugin:window|is_minimized');
    expect(held).toHaveLength(1);
    logout();
    host.reply(held[0].id, { value: false });
    await vi.advanceTimersByTimeAsync(20);
    expect(queued()).toEqual([]);

    host.on('plugin:window|is_minimized', () => ({ value: false }));
    loginAs('u-a', 'tok-2');
    await vi.advanceTimersByTimeAsync(50);
    expect(queued()).toEqual(['审核通过']);
  });
});

describe('a host that never answers holds nothing for ever', () => {
  it('the window queries time out: the alerts come as pop-ups and the poll cycles go on', async () => {
    host.on('plugin:window|is_minimized', () => 'hold');
    const now = new Date().toISOString();
    api.getMessages.mockResolvedValue({
      list: [
        { id: 1, title: '一', createdAt: now },
        { id: 2, title: '二', createdAt: now },
      ],
      total: 2,
    });
    await stream.connectNotificationStream(ORIGIN);
    await vi.advanceTimersByTimeAsync(11_000);
    expect(popups.usePopupStore.getState().items.map((i) => i.title)).toEqual(['一', '二']);
    // Overlapping cycles share the work; each of them ends.
    const ends = logged('log', '[sse] 轮询完成，已处理:');
    expect(ends.length).toBeGreaterThanOrEqual(2);
    expect(ends.reduce((sum, line) => sum + Number(line[3]), 0)).toBe(2);
  });

  it('a title with a lone surrogate reaches the host as it came', async () => {
    focused = false;
    await stream.connectNotificationStream(ORIGIN);
    latest().open();
    latest().named('system', {
      title: '告警\ud800',
      content: '内容',
      notificationId: 5,
      targetKind: 'order',
      targetId: '7\udc00',
    });
    await vi.advanceTimersByTimeAsync(20);
    expect(cmds('show_notification')).toEqual([{ title: '告警\ud800', body: '内容' }]);
    expect(cmds('speak_text')).toEqual([{ text: '告警\ud800。内容。' }]);
  });
});
