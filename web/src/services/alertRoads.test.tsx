// Every road by which news reaches the workbench, with everything that can announce it running
// together as the app root starts it: the stream, its polling fallback, the dispatcher, the alert
// service, the three polling stores and the background counter notifier. Whichever road found it,
// a new order, inbox message or chat is announced once: one toast or one pop-up card, one voice.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '@/test/fakeHost';
import type { Pollable } from '@/stores/polling';
import { backend as server, ok, type Backend as Server } from '@/test/backend';

const { configureApiClient } = await import('@/api/client');
const { CounterNotifier } = await import('@/layout/CounterNotifier');
const { resetPermission } = await import('@/services/notification/permission');
const { resetFocusCache } = await import('@/services/notification/focus');
const { isNotificationStreamOpen } = await import('@/services/notificationStream');
const { startAccountReset } = await import('@/stores/accountReset');
const { startAlertBindings } = await import('@/stores/alertBindings');
const { useAuthStore } = await import('@/stores/useAuthStore');
const { useChatStore } = await import('@/stores/useChatStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');
const { useOrderStore } = await import('@/stores/useOrderStore');
const { usePopupStore } = await import('@/stores/usePopupStore');

/** An event source that the back end refuses at once while `refused`, and opens otherwise. */
class FakeEventSource {
  static instances: FakeEventSource[] = [];
  static refused = false;
  readyState = 0;
  onopen: (() => void) | null = null;
  onmessage: ((m: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  listeners = new Map<string, ((m: MessageEvent) => void)[]>();
  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
    setTimeout(() => {
      if (this.readyState !== 0) return;
      if (FakeEventSource.refused) {
        this.onerror?.();
      } else {
        this.readyState = 1;
        this.onopen?.();
      }
    }, 0);
  }
  addEventListener(name: string, fn: (m: MessageEvent) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }
  close() {
    this.readyState = 2;
  }
  named(name: string, data: unknown) {
    for (const fn of this.listeners.get(name) ?? []) fn({ data: JSON.stringify(data) } as MessageEvent);
  }
}
const latestSource = () => FakeEventSource.instances[FakeEventSource.instances.length - 1];

// What the back end holds; its lists and figures are read from here at each request.
interface Backend {
  orders: Record<string, unknown>[];
  messages: Record<string, unknown>[];
  conversations: Record<string, unknown>[];
  purchases: number;
}
let backend: Backend;

function serveBackend(stub: Server) {
  stub.on('GET', '/api/v3/orders', () => ok({ list: backend.orders, total: backend.orders.length }));
  stub.on('GET', '/api/v3/messages', ({ query }) => {
    const rows = backend.messages.filter((m) => query.isRead !== 'false' || m.isRead === false);
    return ok({
      items: rows,
      totalCount: rows.length,
      page: Number(query.page ?? 1),
      pageSize: Number(query.pageSize ?? 20),
    });
  });
  stub.on('GET', '/api/v3/messages/unread-count', () =>
    ok({ count: backend.messages.filter((m) => m.isRead === false).length }),
  );
  stub.on('GET', '/api/v3/chat/conversations', () => ok({ items: backend.conversations }));
  stub.on('GET', '/api/v3/station/overview', () =>
    ok({ pendingCount: backend.orders.length, entrustPaidCount: backend.purchases }),
  );
  stub.on('GET', '/api/v3/station/disputes', () => ok({ total: 0, items: [] }));
}

type Road = 'open' | 'refused' | 'reopened';
type Window = 'shown' | 'hidden';
type News = 'order' | 'inbox' | 'chat' | 'purchase';

// Each news item: what the back end's lists hold once it happened, and the stream's alert of it.
const NEWS: Record<
  News,
  { arrive: (now: string) => void; alert?: (now: string) => [string, Record<string, unknown>]; title: string }
> = {
  order: {
    arrive: (now) =>
      backend.orders.unshift({
        id: 101,
        title: '家政保洁 2 小时',
        status: 'pending',
        targetKind: 'order',
        sceneKey: 'seller_new_order',
        createdAt: now,
      }),
    alert: (now) => [
      'new_order',
      {
        title: '新订单提醒',
        content: '您有一个新订单「家政保洁 2 小时」待接单',
        targetKind: 'order',
        targetId: 101,
        sceneKey: 'seller_new_order',
        createdAt: now,
      },
    ],
    title: '新订单提醒',
  },
  inbox: {
    arrive: (now) =>
      backend.messages.unshift({
        id: 801,
        type: 'notification',
        title: '审核通过',
        content: '闲物已上架',
        isRead: false,
        createdAt: now,
      }),
    alert: (now) => ['notification', { title: '审核通过', content: '闲物已上架', notificationId: 801, createdAt: now }],
    title: '审核通过',
  },
  chat: {
    arrive: (now) =>
      Object.assign(backend.conversations[0], {
        unreadCount: 1,
        preview: '牛奶什么时候到？',
        updatedAt: now,
        lastMessageId: 71,
      }),
    alert: (now) => [
      'chat',
      {
        title: '王阿姨',
        content: '牛奶什么时候到？',
        targetKind: 'conversation',
        targetId: 3001,
        sceneKey: 'chat_new_message',
        messageId: 71,
        createdAt: now,
      },
    ],
    title: '新消息提醒',
  },
  // No road but the counters tells of a purchase order.
  purchase: { arrive: () => void (backend.purchases += 1), title: '新代买待处理' },
};

let host: FakeHost;
let stops: (() => void)[];
let unmount: () => void;
let visibility: DocumentVisibilityState;
let account = 0;

const cmds = (name: string) => host.requests.filter((r) => r.cmd === name).map((r) => r.args);

/** Lets time pass in 1 s steps, as a live back end would: an open stream gets a keep-alive every 10 s. */
async function pass(ms: number) {
  for (let t = 0; t < ms; t += 1_000) {
    if (t % 10_000 === 0 && latestSource()?.readyState === 1)
      latestSource().onmessage?.({ data: 'ping' } as MessageEvent);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
  }
}

async function until(what: string, probe: () => boolean, ms = 120_000) {
  for (let waited = 0; !probe(); waited += 1_000) {
    if (waited >= ms) throw new Error(`not within ${ms} ms: ${what}`);
    await pass(1_000);
  }
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.stubGlobal('EventSource', FakeEventSource);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  localStorage.clear();
  resetPermission();
  resetFocusCache();
  FakeEventSource.instances = [];
  backend = {
    orders: [],
    messages: [],
    conversations: [
      {
        id: 3001,
        title: '王阿姨',
        preview: '你好',
        unreadCount: 0,
        updatedAt: new Date(Date.now() - 3_600_000).toISOString(),
      },
    ],
    purchases: 0,
  };
  serveBackend(server);
  configureApiClient({ getToken: () => 'tok' });
  host = installFakeHost();
  for (const cmd of ['show_notification', 'speak_text', 'play_voice_announcement', 'request_user_attention'])
    host.on(cmd, () => ({ value: null }));
  host.on('get_dnd', () => ({ value: false }));
  host.on('plugin:window|is_minimized', () => ({ value: false }));
  host.on('plugin:window|is_focused', () => ({ value: visibility === 'visible' }));
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => visibility === 'hidden' });
  usePopupStore.setState({ items: [] });
});

afterEach(() => {
  unmount();
  useNotificationStore.getState().stopSse();
  useChatStore.getState().stopSse();
  for (const store of [useOrderStore, useNotificationStore, useChatStore] as {
    getState: () => Pollable;
    setState: (s: Partial<Pollable>) => void;
  }[]) {
    const timer = store.getState().pollingTimer;
    if (timer !== null) clearTimeout(timer);
    store.setState({ pollingTimer: null, pollingFailCount: 0 });
  }
  useAuthStore.setState({ token: null, isLoggedIn: false, user: null });
  for (const stop of stops) stop();
  host.close();
  delete (document as { visibilityState?: string }).visibilityState;
  delete (document as { hidden?: boolean }).hidden;
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The workbench as the app root starts it, logged in, with the counter notifier of the layout. */
async function startWorkbench(road: Road, window: Window) {
  visibility = window === 'hidden' ? 'hidden' : 'visible';
  FakeEventSource.refused = road !== 'open';
  stops = [startAlertBindings(), startAccountReset()];
  // A new account each time: what an account was told is kept for it.
  account++;
  useAuthStore.setState({ token: `tok-${account}`, isLoggedIn: true, user: { id: `u-${account}` } });
  for (const store of [useOrderStore, useNotificationStore, useChatStore]) store.getState().startPolling();
  useNotificationStore.getState().startSse();
  useChatStore.getState().startSse();
  unmount = render(<CounterNotifier />).unmount;
  // The first polls of the counters, and the fallback's first cycles, find the lists as they are.
  await pass(32_000);
  expect(isNotificationStreamOpen()).toBe(road === 'open');
}

// Where a road shows the news: a toast with the window hidden, a pop-up card with it shown, and a
// voice either way. A purchase has no alert of its own: the counter notifier toasts it, and only
// while the stream is not open.
const ROWS: [Road, Window, News, { toasts: string[]; voices: number; popups: number }][] = [];
for (const road of ['open', 'refused', 'reopened'] as const) {
  for (const window of ['hidden', 'shown'] as const) {
    for (const news of ['order', 'inbox', 'chat', 'purchase'] as const) {
      const hidden = window === 'hidden';
      if (news === 'purchase') {
        // Reopened: the counters' poll sees the rise while the stream is still refused.
        const toasted = hidden && road !== 'open';
        ROWS.push([road, window, news, { toasts: toasted ? [NEWS.purchase.title] : [], voices: 0, popups: 0 }]);
      } else {
        ROWS.push([
          road,
          window,
          news,
          { toasts: hidden ? [NEWS[news].title] : [], voices: 1, popups: hidden ? 0 : 1 },
        ]);
      }
    }
  }
}

describe('one announcement per news item, whichever road found it', () => {
  it.each(ROWS)('stream %s, window %s: %s', { timeout: 60_000 }, async (road, window, news, expected) => {
    await startWorkbench(road, window);
    const now = () => new Date(Date.now()).toISOString();
    const { arrive, alert } = NEWS[news];
    arrive(now());
    if (road === 'reopened') {
      // The fallback's next cycle finds it while the stream is still refused; then the stream comes back.
      await pass(10_000);
      FakeEventSource.refused = false;
      await until('the stream open again', isNotificationStreamOpen);
    }
    // An open stream tells of it too, as the back end sends it.
    if (road !== 'refused' && alert) latestSource().named(...alert(now()));
    // Two slow cycles of the fallback and two polls of each store.
    await pass(65_000);

    const toasts = cmds('show_notification').map((args) => args.title);
    expect({ toasts, voices: cmds('speak_text').length, popups: usePopupStore.getState().items.length }).toEqual(
      expected,
    );
    if (news !== 'chat') expect(toasts).not.toContain('新消息提醒');
    // The counters followed the news all the same.
    const counters = {
      order: () => useOrderStore.getState().pendingCount,
      inbox: () => useNotificationStore.getState().unreadCount,
      chat: () => useChatStore.getState().unreadCount,
      purchase: () => useOrderStore.getState().purchasePendingCount,
    };
    expect(counters[news]()).toBe(1);
  });
});
