import { afterEach, describe, expect, it, vi } from 'vitest';
import { BIG_ID, LONG_TEXT, readingTable } from '@/test/answers';

const chat = vi.hoisted(() => ({ getConversations: vi.fn() }));
const stream = vi.hoisted(() => ({
  listeners: new Set<(event: { type: string }) => void>(),
  subscribeNotificationEvents: vi.fn((listener: (event: { type: string }) => void) => {
    stream.listeners.add(listener);
    return () => stream.listeners.delete(listener);
  }),
}));
vi.mock('@/api/chat', () => chat);
vi.mock('@/services/notificationStream', () => stream);

const { ApiError } = await import('@/api/client');
const { readConversations, useChatStore } = await import('@/stores/useChatStore');
const initial = useChatStore.getState();

afterEach(() => {
  useChatStore.getState().stopSse();
  useChatStore.setState(initial, true);
  chat.getConversations.mockReset();
});

describe('stream-driven refresh', () => {
  it('a chat event reloads the conversations, an order event does not', { timeout: 20_000 }, async () => {
    chat.getConversations.mockResolvedValueOnce({
      items: [{ id: 1, unreadCount: 2 }, { id: 2 }, { id: 3, unreadCount: 5 }],
    });
    useChatStore.getState().startSse();
    useChatStore.getState().startSse(); // a second start keeps one subscription
    expect(stream.listeners.size).toBe(1);
    stream.listeners.forEach((listener) => listener({ type: 'new_order' }));
    expect(chat.getConversations).not.toHaveBeenCalled();
    stream.listeners.forEach((listener) => listener({ type: 'chat' }));
    await vi.waitFor(() => expect(useChatStore.getState().unreadCount).toBe(7));
    expect(chat.getConversations).toHaveBeenCalledTimes(1);
    useChatStore.getState().stopSse();
    expect(stream.listeners.size).toBe(0);
    expect(useChatStore.getState().sseUnsub).toBeUndefined();
  });
});

describe('fetchConversations', () => {
  it.each([
    ['an ApiError shows its message', new ApiError('会话服务不可用', 503), '会话服务不可用'],
    ['any other failure shows the fallback', new TypeError('x'), '加载会话失败'],
  ])('%s and keeps the list', { timeout: 20_000 }, async (_name, failure, text) => {
    useChatStore.setState({ conversations: [{ id: 1 }], unreadCount: 1 });
    chat.getConversations.mockRejectedValueOnce(failure);
    await useChatStore.getState().fetchConversations();
    expect(useChatStore.getState()).toMatchObject({
      error: text,
      loading: false,
      conversations: [{ id: 1 }],
      unreadCount: 1,
    });
  });

  it('an answer without items empties the list', { timeout: 20_000 }, async () => {
    useChatStore.setState({ conversations: [{ id: 1, unreadCount: 3 }], unreadCount: 3, error: 'old' });
    chat.getConversations.mockResolvedValueOnce({});
    await useChatStore.getState().fetchConversations();
    expect(useChatStore.getState()).toMatchObject({ conversations: [], unreadCount: 0, error: null });
  });
});

const conversation = {
  id: 3001,
  title: '王阿姨',
  preview: '你好',
  unreadCount: 2,
  updatedAt: '2026-12-01T08:00:00Z',
  lastMessageId: 71,
};

readingTable('the conversations', readConversations, { items: [conversation] }, [
  ['items', {}, [], ''],
  ['items', null, [], ''],
  ['items[0]', null, [], ''],
  ['items[0].id', BIG_ID, [], ''],
  ['items[0].id', {}, [], ''],
  ['items[0].unreadCount', 'abc', undefined, '[0].unreadCount'],
  ['items[0].title', 42, undefined, '[0].title'],
  ['items[0].preview', LONG_TEXT, LONG_TEXT, '[0].preview'],
]);

// Opening a conversation marks it read at the back end, and the page reloads the conversations;
// a poll under way since before carries the unread count of before.
describe('a poll and a reload overlapping: the latest started stands', () => {
  afterEach(() => {
    const timer = useChatStore.getState().pollingTimer;
    if (timer) clearTimeout(timer);
    vi.useRealTimers();
  });

  it.each([
    ['the reload answers, then the older poll', 'ok', { unreadCount: 0, error: null }],
    ['the reload fails, then the older poll answers', 'fail', { unreadCount: 4, error: '加载会话失败' }],
  ] as const)('%s: the poll changes nothing', { timeout: 20_000 }, async (_name, reload, expected) => {
    vi.useFakeTimers();
    useChatStore.setState({ conversations: [{ id: 1, unreadCount: 4 }], unreadCount: 4 });
    let answerPoll!: (value: unknown) => void;
    chat.getConversations.mockReturnValueOnce(new Promise((resolve) => (answerPoll = resolve)));
    if (reload === 'ok') chat.getConversations.mockResolvedValueOnce({ items: [{ id: 1, unreadCount: 0 }] });
    else chat.getConversations.mockRejectedValueOnce(new TypeError('x'));
    useChatStore.getState().startPolling();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(chat.getConversations).toHaveBeenCalledTimes(1);
    await useChatStore.getState().fetchConversations();
    answerPoll({
      items: [
        { id: 1, unreadCount: 4 },
        { id: 2, unreadCount: 1 },
      ],
    });
    await vi.advanceTimersByTimeAsync(1);
    expect(useChatStore.getState()).toMatchObject(expected);
    expect(useChatStore.getState().conversations.map((c) => c.id)).toEqual([1]);
  });
});
