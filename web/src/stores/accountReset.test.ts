import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { backend, held, ok } from '@/test/backend';

const ipc = vi.hoisted(() => ({ invoke: vi.fn((..._args: unknown[]) => Promise.resolve(null)) }));
vi.mock('@/host/ipc', () => ipc);

const { useAuthStore, initialAuthState } = await import('@/stores/useAuthStore');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { startTrayBadge, useNotificationStore } = await import('@/stores/useNotificationStore');
const { useChatStore } = await import('@/stores/useChatStore');
const { startAccountReset } = await import('@/stores/accountReset');

const initialOrders = useOrderStore.getState();
const initialInbox = useNotificationStore.getState();
const initialChat = useChatStore.getState();

// What the back end answers each account.
const ACCOUNTS: Record<
  string,
  { pending: number; unread: number; chats: { id: number; unreadCount: number; preview: string }[] }
> = {
  'u-a': { pending: 3, unread: 5, chats: [{ id: 1, unreadCount: 2, preview: 'A 的会话' }] },
  'u-b': { pending: 1, unread: 0, chats: [] },
};
let answering = 'u-a';

const UNREAD = 'GET /api/v3/messages/unread-count';
const CONVERSATIONS = 'GET /api/v3/chat/conversations';

const loginAs = (id: string) => {
  answering = id;
  useAuthStore.setState({ token: `tok-${id}`, isLoggedIn: true, user: { id } });
};
const logout = () => useAuthStore.setState({ token: null, isLoggedIn: false, user: null });
const shown = () => ({
  pending: useOrderStore.getState().pendingCount,
  unread: useNotificationStore.getState().unreadCount,
  chat: useChatStore.getState().unreadCount,
  previews: useChatStore.getState().conversations.map((c) => c.preview),
});
const badges = () =>
  ipc.invoke.mock.calls
    .filter(([cmd]) => cmd === 'set_tray_badge')
    .map(([, args]) => (args as { count: number }).count);

let stops: (() => void)[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  useOrderStore.setState(initialOrders, true);
  useNotificationStore.setState(initialInbox, true);
  useChatStore.setState(initialChat, true);
  useAuthStore.setState(initialAuthState);
  vi.clearAllMocks();
  backend.on('GET /api/v3/station/overview', () => ok({ pendingCount: ACCOUNTS[answering].pending }));
  backend.on('GET /api/v3/station/disputes', ok({ total: 0 }));
  backend.on(UNREAD, () => ok({ count: ACCOUNTS[answering].unread }));
  backend.on(CONVERSATIONS, () => ok({ items: ACCOUNTS[answering].chats }));
  stops = [startAccountReset(), startTrayBadge()];
  // As at the workbench's mount: polling runs before anyone is logged in, and has failed for a while.
  for (const store of [useOrderStore, useNotificationStore, useChatStore]) store.getState().startPolling();
  useOrderStore.setState({ pollingFailCount: 4 });
  useNotificationStore.setState({ pollingFailCount: 4 });
  useChatStore.setState({ pollingFailCount: 4 });
});
afterEach(() => {
  for (const stop of stops) stop();
  for (const store of [useOrderStore, useNotificationStore, useChatStore]) {
    const timer = store.getState().pollingTimer;
    if (timer) clearTimeout(timer);
  }
  vi.useRealTimers();
});

describe('an account change resets the counters, badges and conversations and polls at once', () => {
  it.each([
    { name: 'A, logout, B', next: 'u-b', after: { pending: 1, unread: 0, chat: 0, previews: [] } },
    { name: 'A, logout, A', next: 'u-a', after: { pending: 3, unread: 5, chat: 2, previews: ['A 的会话'] } },
  ])('$name', { timeout: 20_000 }, async ({ next, after }) => {
    loginAs('u-a');
    // At once, not after the stretched back-off of the polls made before the login.
    await vi.advanceTimersByTimeAsync(10);
    expect(shown()).toEqual({ pending: 3, unread: 5, chat: 2, previews: ['A 的会话'] });

    logout();
    expect(shown()).toEqual({ pending: 0, unread: 0, chat: 0, previews: [] });
    expect(badges().at(-1)).toBe(0);

    loginAs(next);
    await vi.advanceTimersByTimeAsync(10);
    expect(shown()).toEqual(after);
    expect(badges().at(-1)).toBe(after.unread);
    // And the healthy cadence from there on.
    const polls = backend.sent(UNREAD).length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(backend.sent(UNREAD)).toHaveLength(polls + 1);
  });

  it('an answer for the account that ended is dropped', { timeout: 20_000 }, async () => {
    loginAs('u-a');
    await vi.advanceTimersByTimeAsync(10);
    const answer = held();
    backend.once(UNREAD, answer.later);
    backend.once(CONVERSATIONS, held().later);
    await vi.advanceTimersByTimeAsync(30_000);
    logout();
    answer.release(ok({ count: 9 }));
    await vi.advanceTimersByTimeAsync(10);
    expect(shown()).toEqual({ pending: 0, unread: 0, chat: 0, previews: [] });
  });

  it('a session still being checked changes nothing yet', { timeout: 20_000 }, async () => {
    useAuthStore.setState({ token: 'tok-u-a' });
    await vi.advanceTimersByTimeAsync(10);
    expect(backend.sent(UNREAD)).toHaveLength(0);
  });
});
