import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const inbox = vi.hoisted(() => ({
  getMessages: vi.fn(),
  getUnreadCount: vi.fn(),
  markMessageRead: vi.fn(),
  markAllMessagesRead: vi.fn(),
}));
const stream = vi.hoisted(() => ({
  listeners: new Set<(event: { type: string }) => void>(),
  subscribeNotificationEvents: vi.fn(),
  connectNotificationStream: vi.fn(() => Promise.resolve()),
  isNotificationStreamOpen: vi.fn(() => false),
  shutdownNotificationStream: vi.fn(),
}));
const ipc = vi.hoisted(() => ({ invoke: vi.fn((..._args: unknown[]) => Promise.resolve(null)) }));
vi.mock('@/api/inbox', () => inbox);
vi.mock('@/services/notificationStream', () => stream);
vi.mock('@/host/ipc', () => ipc);

const { ApiError } = await import('@/api/client');
const { startTrayBadge, useNotificationStore } = await import('@/stores/useNotificationStore');

const initial = useNotificationStore.getState();
const emit = (event: { type: string; notificationId?: number; messageId?: number }) =>
  stream.listeners.forEach((listener) => listener(event));

beforeEach(() => {
  stream.subscribeNotificationEvents.mockImplementation((listener: (event: { type: string }) => void) => {
    stream.listeners.add(listener);
    return () => stream.listeners.delete(listener);
  });
});
afterEach(() => {
  useNotificationStore.getState().stopSse();
  // Also forgets the marks made since the last list load.
  useNotificationStore.getState().reset();
  useNotificationStore.setState(initial, true);
  for (const fn of Object.values(inbox)) fn.mockReset();
  stream.listeners.clear();
  vi.useRealTimers();
});

describe('tray badge', () => {
  let stop: () => void;
  beforeEach(() => (stop = startTrayBadge()));
  afterEach(() => stop());

  it('reports each change of the unread count once, 0 included', { timeout: 20_000 }, () => {
    // The first change after the start sends the current count even when it is 0.
    useNotificationStore.setState({ loading: true });
    useNotificationStore.setState({ loading: false });
    useNotificationStore.setState({ unreadCount: 3 });
    useNotificationStore.setState({ error: 'x' });
    useNotificationStore.setState({ unreadCount: 3 });
    useNotificationStore.setState({ unreadCount: 0 });
    const badges = ipc.invoke.mock.calls.filter(([cmd]) => cmd === 'set_tray_badge').map(([, args]) => args);
    expect(badges).toEqual([{ count: 0 }, { count: 3 }, { count: 0 }]);
  });

  it('ignores a host that refuses the badge', { timeout: 20_000 }, async () => {
    ipc.invoke.mockRejectedValueOnce('no tray');
    useNotificationStore.setState({ unreadCount: 8 });
    await Promise.resolve();
    expect(useNotificationStore.getState().unreadCount).toBe(8);
  });
});

describe('stream-driven refresh', () => {
  it(
    'fifteen inbox events raise the count by 15 and reload the current page once; the next poll corrects it',
    { timeout: 20_000 },
    async () => {
      vi.useFakeTimers();
      inbox.getMessages.mockResolvedValue({ list: [], total: 0, page: 2, pageSize: 10 });
      inbox.getUnreadCount.mockResolvedValueOnce({ count: 4 });
      useNotificationStore.setState({ unreadCount: 1, page: 2, pageSize: 10 });
      useNotificationStore.getState().startSse();
      useNotificationStore.getState().startPolling();
      for (let i = 0; i < 16; i++) emit({ type: i % 2 ? 'new_order' : 'system', notificationId: 500 + i });
      expect(useNotificationStore.getState()).toMatchObject({ unreadCount: 17, sseEventCount: 16 });
      expect(inbox.getMessages).toHaveBeenCalledTimes(1);
      expect(inbox.getMessages).toHaveBeenCalledWith({ page: 2, pageSize: 10 });
      await vi.advanceTimersByTimeAsync(30_000);
      expect(useNotificationStore.getState().unreadCount).toBe(4);
      clearTimeout(useNotificationStore.getState().pollingTimer!);
    },
  );

  // The fallback dispatches a pending order it found, and a conversation whose unread count rose,
  // with no inbox message behind them: the inbox stays as it is, and they are not counted.
  it.each([
    ['an order found by polling', { type: 'new_order', targetKind: 'order', targetId: 7 }],
    ['a chat message', { type: 'chat', targetKind: 'conversation', targetId: 3, messageId: 71 }],
    ['an alert with a null inbox id', { type: 'system', notificationId: null }],
  ])('%s does not raise the inbox', { timeout: 20_000 }, (_name, event) => {
    useNotificationStore.setState({ unreadCount: 2, sseEventCount: 14 });
    useNotificationStore.getState().handleSseEvent(event as never);
    expect(useNotificationStore.getState()).toMatchObject({ unreadCount: 2, sseEventCount: 14 });
    expect(inbox.getMessages).not.toHaveBeenCalled();
  });

  it('skips the 15th-event reload while a list load runs', { timeout: 20_000 }, () => {
    useNotificationStore.setState({ loading: true, sseEventCount: 14 });
    useNotificationStore.getState().handleSseEvent({ type: 'system', notificationId: 9 });
    expect(useNotificationStore.getState().sseEventCount).toBe(15);
    expect(inbox.getMessages).not.toHaveBeenCalled();
  });

  it('mirrors the stream state every 5 s and the cleanup undoes everything', { timeout: 20_000 }, async () => {
    vi.useFakeTimers();
    useNotificationStore.getState().startSse();
    expect(stream.connectNotificationStream).toHaveBeenCalled();
    stream.isNotificationStreamOpen.mockReturnValue(true);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(useNotificationStore.getState().sseConnected).toBe(true);
    useNotificationStore.getState().stopSse();
    expect(stream.shutdownNotificationStream).toHaveBeenCalled();
    expect(stream.listeners.size).toBe(0);
    expect(useNotificationStore.getState().sseConnected).toBe(false);
    stream.isNotificationStreamOpen.mockReturnValue(false);
  });
});

describe('fetchNotifications', () => {
  it('adds a link to each item and falls back to the requested page', { timeout: 20_000 }, async () => {
    inbox.getMessages.mockResolvedValueOnce({
      list: [{ id: 1, type: 'new_order', targetKind: 'order', targetId: 'a/b' }],
      total: 41,
    });
    await useNotificationStore.getState().fetchNotifications({ page: 3 });
    const state = useNotificationStore.getState();
    expect(state).toMatchObject({ total: 41, page: 3, pageSize: 20, loading: false, error: null });
    expect(typeof state.notifications[0].linkUrl).toBe('string');
  });

  // Two loads overlap (the page opens while the stream's reload is on its way): the later one's
  // answer or failure stands, whichever arrives first.
  it.each([
    ['answered in order', [0, 1], ['ok', 'ok'], { page: 3, error: null, ids: [3] }],
    ['answered last first', [1, 0], ['ok', 'ok'], { page: 3, error: null, ids: [3] }],
    ['the earlier fails after the later answered', [1, 0], ['fail', 'ok'], { page: 3, error: null, ids: [3] }],
    ['the later fails after the earlier answered', [0, 1], ['ok', 'fail'], { page: 1, error: '无权限', ids: [] }],
  ] as const)('two loads %s', { timeout: 20_000 }, async (_name, order, replies, shown) => {
    const held: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
    inbox.getMessages.mockImplementation(() => new Promise((resolve, reject) => held.push({ resolve, reject })));
    const { fetchNotifications } = useNotificationStore.getState();
    const loads = [fetchNotifications({ page: 2 }), fetchNotifications({ page: 3 })];
    for (const index of order) {
      if (replies[index] === 'fail') held[index].reject(new ApiError('无权限', 403));
      else held[index].resolve({ list: [{ id: index + 2 }], total: 60, page: index + 2 });
      await loads[index];
    }
    const state = useNotificationStore.getState();
    expect({ page: state.page, error: state.error, ids: state.notifications.map((n) => n.id) }).toEqual(shown);
    expect(state.loading).toBe(false);
  });

  it.each([
    ['an ApiError shows its message', new ApiError('无权限', 403), '无权限'],
    ['any other failure shows the fallback', new TypeError('x'), '加载通知失败'],
  ])('%s and keeps the old list', { timeout: 20_000 }, async (_name, failure, text) => {
    useNotificationStore.setState({ notifications: [{ id: 1, linkUrl: '/x' }] });
    inbox.getMessages.mockRejectedValueOnce(failure);
    await useNotificationStore.getState().fetchNotifications();
    expect(useNotificationStore.getState()).toMatchObject({ error: text, loading: false, notifications: [{ id: 1 }] });
  });
});

describe('mark as read', () => {
  it.each([
    ['one item lowers the count, never below 0', () => useNotificationStore.getState().markAsRead(1), 0, [true, false]],
    ['all items zero the count', () => useNotificationStore.getState().markAllRead(), 0, [true, true]],
  ])('%s', { timeout: 20_000 }, async (_name, act, unread, read) => {
    useNotificationStore.setState({
      unreadCount: 0,
      notifications: [
        { id: 1, isRead: false, linkUrl: '' },
        { id: 2, isRead: false, linkUrl: '' },
      ],
    });
    inbox.markMessageRead.mockResolvedValueOnce(null);
    inbox.markAllMessagesRead.mockResolvedValueOnce(null);
    await act();
    const state = useNotificationStore.getState();
    expect(state.unreadCount).toBe(unread);
    expect(state.notifications.map((n) => n.isRead)).toEqual(read);
  });

  it.each([
    ['a number marks the item held as text', 7, '7'],
    ['a text marks the item held as a number', '7', 7],
  ])('%s', { timeout: 20_000 }, async (_name, given, held) => {
    useNotificationStore.setState({
      unreadCount: 2,
      notifications: [
        { id: held, isRead: false, linkUrl: '' },
        { id: 8, isRead: false, linkUrl: '' },
      ],
    });
    inbox.markMessageRead.mockResolvedValueOnce(null);
    await useNotificationStore.getState().markAsRead(given);
    expect(inbox.markMessageRead).toHaveBeenCalledWith(given);
    expect(useNotificationStore.getState().notifications.map((n) => n.isRead)).toEqual([true, false]);
    expect(useNotificationStore.getState().unreadCount).toBe(1);
  });

  // Held replies released in a chosen order: a second mark of one message while the first is on
  // its way sends nothing, and the count falls once per message.
  it.each([
    ['twice while the first is on its way: one request', 'together', [1, 1], ['ok'], 2, [true, false]],
    [
      'twice, the second after the first failed: both sent, one fall',
      'in turn',
      [1, 1],
      ['fail', 'ok'],
      2,
      [true, false],
    ],
    ['again once it is read: sent, and nothing more comes off', 'in turn', [1, 1], ['ok', 'ok'], 2, [true, false]],
    ['two messages at once: one request and one fall each', 'together', [1, 2], ['ok', 'ok'], 1, [true, true]],
    ['two at once, the second answered first', 'last first', [1, 2], ['ok', 'ok'], 1, [true, true]],
  ] as const)('%s', { timeout: 20_000 }, async (_name, timing, ids, replies, unread, read) => {
    useNotificationStore.setState({
      unreadCount: 3,
      notifications: [
        { id: 1, isRead: false, linkUrl: '' },
        { id: 2, isRead: false, linkUrl: '' },
      ],
    });
    const held: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
    inbox.markMessageRead.mockImplementation(() => new Promise((resolve, reject) => held.push({ resolve, reject })));
    const release = (index: number) => {
      if (replies[index] === 'ok') held[index].resolve(null);
      else held[index].reject(new ApiError('网络连接失败', -1));
    };
    const { markAsRead } = useNotificationStore.getState();
    if (timing === 'in turn') {
      for (const [index, id] of ids.entries()) {
        const mark = markAsRead(id);
        release(index);
        await mark;
      }
    } else {
      const marks = ids.map((id) => markAsRead(id));
      const order = [...held.keys()];
      for (const index of timing === 'last first' ? order.reverse() : order) release(index);
      await Promise.all(marks);
    }
    expect(inbox.markMessageRead).toHaveBeenCalledTimes(replies.length);
    const state = useNotificationStore.getState();
    expect(state.unreadCount).toBe(unread);
    expect(state.notifications.map((n) => n.isRead)).toEqual(read);
  });

  it('a failure changes nothing', { timeout: 20_000 }, async () => {
    useNotificationStore.setState({ unreadCount: 2, notifications: [{ id: 1, isRead: false, linkUrl: '' }] });
    inbox.markMessageRead.mockRejectedValueOnce(new Error('x'));
    await useNotificationStore.getState().markAsRead(1);
    expect(useNotificationStore.getState()).toMatchObject({ unreadCount: 2, notifications: [{ isRead: false }] });
  });
});

// A change made here (a mark, a stream raise) is newer than any load begun before it: the load's
// answer was read at the back end before the change and must not bring the old figure back.
describe('loads begun before a change', () => {
  const unread = (id: number) => ({ id, isRead: false, linkUrl: '' });
  const changes = {
    'marking message 1 read': () => useNotificationStore.getState().markAsRead(1),
    'marking all read': () => useNotificationStore.getState().markAllRead(),
    'a stream raise': async () => useNotificationStore.getState().handleSseEvent({ type: 'system', notificationId: 3 }),
  };

  beforeEach(() => {
    inbox.markMessageRead.mockResolvedValue(null);
    inbox.markAllMessagesRead.mockResolvedValue(null);
    useNotificationStore.setState({ unreadCount: 2, notifications: [unread(1), unread(2)] });
  });
  afterEach(() => {
    const timer = useNotificationStore.getState().pollingTimer;
    if (timer) clearTimeout(timer);
  });

  it.each([
    ['marking message 1 read', 1],
    ['marking all read', 0],
    ['a stream raise', 3],
  ] as const)(
    'an unread-count poll under way, then %s: the poll answers the old 2 and changes nothing',
    { timeout: 20_000 },
    async (change, count) => {
      vi.useFakeTimers();
      let answerPoll!: (value: unknown) => void;
      inbox.getUnreadCount.mockReturnValueOnce(new Promise((resolve) => (answerPoll = resolve)));
      useNotificationStore.getState().startPolling();
      await vi.advanceTimersByTimeAsync(30_000);
      await changes[change]();
      answerPoll({ count: 2 });
      await vi.advanceTimersByTimeAsync(1);
      expect(useNotificationStore.getState().unreadCount).toBe(count);
      // The poll after it is begun after the change: its figure stands.
      inbox.getUnreadCount.mockResolvedValueOnce({ count: 7 });
      await vi.advanceTimersByTimeAsync(30_000);
      expect(useNotificationStore.getState().unreadCount).toBe(7);
    },
  );

  it.each([
    ['marking message 1 read', [true, false], 1],
    ['marking all read', [true, true], 0],
  ] as const)(
    'a list load under way, then %s: the list answered from before keeps the marks',
    { timeout: 20_000 },
    async (change, read, count) => {
      let answerList!: (value: unknown) => void;
      inbox.getMessages.mockReturnValueOnce(new Promise((resolve) => (answerList = resolve)));
      const load = useNotificationStore.getState().fetchNotifications({ page: 1 });
      await changes[change]();
      answerList({
        list: [
          { id: 1, isRead: false },
          { id: 2, isRead: false },
          { id: 9, isRead: true },
        ],
        total: 3,
        page: 1,
      });
      await load;
      const state = useNotificationStore.getState();
      expect(state.notifications.map((n) => n.isRead)).toEqual([...read, true]);
      expect(state.total).toBe(3);
      // A second click on message 1 is sent, and takes nothing more off.
      await useNotificationStore.getState().markAsRead(1);
      expect(useNotificationStore.getState().unreadCount).toBe(count);
      // A load begun after the marks shows what the back end says.
      inbox.getMessages.mockResolvedValueOnce({ list: [{ id: 1, isRead: false }], total: 1, page: 1 });
      await useNotificationStore.getState().fetchNotifications({ page: 1 });
      expect(useNotificationStore.getState().notifications.map((n) => n.isRead)).toEqual([false]);
    },
  );

  it('a message marked while no list holds it lowers the count once for two clicks', { timeout: 20_000 }, async () => {
    useNotificationStore.setState({ unreadCount: 2, notifications: [] });
    await useNotificationStore.getState().markAsRead(5);
    await useNotificationStore.getState().markAsRead(5);
    expect(inbox.markMessageRead).toHaveBeenCalledTimes(2);
    expect(useNotificationStore.getState().unreadCount).toBe(1);
  });
});
