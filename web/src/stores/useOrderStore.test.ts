import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { backend, held, ok, refuse, type Outcome } from '@/test/backend';

vi.mock('@/host/ipc', () => ({ invoke: vi.fn(() => Promise.resolve(null)) }));

const { useOrderStore } = await import('@/stores/useOrderStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');
const { useChatStore } = await import('@/stores/useChatStore');

const initialOrders = useOrderStore.getState();

const OVERVIEW = 'GET /api/v3/station/overview';
const DISPUTES = 'GET /api/v3/station/disputes';
const UNREAD = 'GET /api/v3/messages/unread-count';
const CONVERSATIONS = 'GET /api/v3/chat/conversations';
// A failure the client does not retry: the store hears of it at once.
const DOWN: Outcome = refuse(400, 'down');

beforeEach(() => {
  useOrderStore.setState(initialOrders, true);
});
afterEach(() => vi.useRealTimers());

// Each store: start polling, then a script of poll outcomes; the poll function is the one request per cycle.
const stores = [
  {
    name: 'order',
    start: () => useOrderStore.getState().startPolling(),
    reset: () => useOrderStore.setState({ pollingTimer: null, pollingFailCount: 0 }),
    poll: OVERVIEW,
    ok: () => {
      backend.once(OVERVIEW, ok({}));
      backend.once(DISPUTES, ok({ total: 0 }));
    },
    fail: () => backend.once(OVERVIEW, DOWN),
  },
  {
    name: 'notification',
    start: () => useNotificationStore.getState().startPolling(),
    reset: () => useNotificationStore.setState({ pollingTimer: null, pollingFailCount: 0 }),
    poll: UNREAD,
    ok: () => backend.once(UNREAD, ok({ count: 2 })),
    fail: () => backend.once(UNREAD, DOWN),
  },
  {
    name: 'chat',
    start: () => useChatStore.getState().startPolling(),
    reset: () => useChatStore.setState({ pollingTimer: null, pollingFailCount: 0 }),
    poll: CONVERSATIONS,
    ok: () => backend.once(CONVERSATIONS, ok({ items: [] })),
    fail: () => backend.once(CONVERSATIONS, DOWN),
  },
];

// Outcomes of successive polls and the delay before each poll (the first follows startPolling).
const schedule: { outcomes: ('ok' | 'fail')[]; delays: number[] }[] = [
  { outcomes: ['ok', 'ok'], delays: [30_000, 30_000, 30_000] },
  { outcomes: ['fail', 'fail', 'ok'], delays: [30_000, 60_000, 120_000, 30_000] },
  {
    outcomes: ['fail', 'fail', 'fail', 'fail', 'fail', 'fail', 'fail'],
    delays: [30_000, 60_000, 120_000, 300_000, 300_000, 300_000, 300_000, 300_000],
  },
  { outcomes: ['fail', 'fail', 'fail', 'ok', 'fail'], delays: [30_000, 60_000, 120_000, 300_000, 30_000, 60_000] },
];

describe.each(stores)('$name store back-off polling', (store) => {
  beforeEach(() => {
    vi.useFakeTimers();
    store.reset();
  });
  afterEach(() => {
    const timer = (
      store.name === 'order' ? useOrderStore : store.name === 'chat' ? useChatStore : useNotificationStore
    ).getState().pollingTimer;
    if (timer) clearTimeout(timer);
    store.reset();
  });

  it.each(schedule)('outcomes $outcomes wait $delays', { timeout: 20_000 }, async ({ outcomes, delays }) => {
    for (const outcome of outcomes) store[outcome]();
    store.ok();
    store.start();
    store.start(); // a second start keeps one timer
    for (const [index, delay] of delays.entries()) {
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(backend.sent(store.poll)).toHaveLength(index);
      await vi.advanceTimersByTimeAsync(1);
      expect(backend.sent(store.poll)).toHaveLength(index + 1);
    }
  });
});

describe('fetchPendingCount', () => {
  it.each([
    [
      'sums the purchase counts, missing ones as 0',
      { entrustPaidCount: 1, entrustPurchasingCount: 2 },
      { total: 5 },
      { purchasePendingCount: 3, disputeCount: 5 },
    ],
    [
      'counts dispute items when no total',
      { pendingCount: 7 },
      { items: [1, 2, 3, 4] },
      { pendingCount: 7, disputeCount: 4 },
    ],
    [
      'prefers a total of 0 over the items',
      { pendingReviewCount: 2 },
      { total: 0, items: [1, 2, 3, 4] },
      { reviewPendingCount: 2, disputeCount: 0 },
    ],
    [
      'drops only the dispute count when disputes fail',
      { pendingCount: 1 },
      refuse(400, 'x'),
      { pendingCount: 1, disputeCount: 0 },
    ],
  ])('%s', { timeout: 20_000 }, async (_name, overview, disputes, expected) => {
    useOrderStore.setState({ disputeCount: 9, pollingFailCount: 2 });
    backend.once(OVERVIEW, ok(overview));
    backend.once(DISPUTES, 'status' in disputes ? disputes : ok(disputes));
    await useOrderStore.getState().fetchPendingCount();
    expect(backend.sent(DISPUTES)).toHaveLength(1);
    expect(useOrderStore.getState()).toMatchObject({ ...expected, pollingFailCount: 0 });
  });

  it('keeps the counters when the overview fails', { timeout: 20_000 }, async () => {
    useOrderStore.setState({ pendingCount: 4, disputeCount: 2 });
    backend.once(OVERVIEW, DOWN);
    await useOrderStore.getState().fetchPendingCount();
    expect(useOrderStore.getState()).toMatchObject({ pendingCount: 4, disputeCount: 2, pollingFailCount: 1 });
    expect(backend.requests.map((r) => `${r.method} ${r.path}`)).toEqual([OVERVIEW]);
  });
});

// A poll under way when the station accepts an order (接单 on a card reloads the counters at once):
// its answer was read before the order left the pending list.
describe('overlapping loads: the latest started stands', () => {
  it.each([
    ['the newer answers, then the older', 'ok', { pendingCount: 2, reviewPendingCount: 0, disputeCount: 1 }],
    ['the newer fails, then the older answers', 'fail', { pendingCount: 5, reviewPendingCount: 4, disputeCount: 6 }],
  ] as const)('%s: the older changes nothing', { timeout: 20_000 }, async (_name, newer, expected) => {
    useOrderStore.setState({ pendingCount: 5, reviewPendingCount: 4, disputeCount: 6 });
    const overviews = [held(), held()];
    for (const overview of overviews) backend.once(OVERVIEW, overview.later);
    backend.once(DISPUTES, ok({ total: 1 }));
    backend.once(DISPUTES, ok({ total: 9 }));
    const { fetchPendingCount } = useOrderStore.getState();
    const poll = fetchPendingCount();
    const afterAccept = fetchPendingCount();
    overviews[1].release(newer === 'ok' ? ok({ pendingCount: 2 }) : DOWN);
    await afterAccept;
    overviews[0].release(ok({ pendingCount: 3, pendingReviewCount: 7 }));
    await poll;
    expect(useOrderStore.getState()).toMatchObject(expected);
  });
});
