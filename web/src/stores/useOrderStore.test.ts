import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const station = vi.hoisted(() => ({ fetchStationOverview: vi.fn() }));
const client = vi.hoisted(() => ({ apiGet: vi.fn() }));
const inbox = vi.hoisted(() => ({ getUnreadCount: vi.fn() }));
const chat = vi.hoisted(() => ({ getConversations: vi.fn() }));
// The dispute count is the real endpoint, over the faked `apiGet`.
vi.mock('@/api/station', async (original) => ({ ...(await original<object>()), ...station }));
vi.mock('@/api/client', async (original) => ({ ...(await original<object>()), apiGet: client.apiGet }));
vi.mock('@/api/inbox', async (original) => ({ ...(await original<object>()), ...inbox }));
vi.mock('@/api/chat', async (original) => ({ ...(await original<object>()), ...chat }));
vi.mock('@/host/ipc', () => ({ invoke: vi.fn(() => Promise.resolve(null)) }));

const { useOrderStore } = await import('@/stores/useOrderStore');
const { useNotificationStore } = await import('@/stores/useNotificationStore');
const { useChatStore } = await import('@/stores/useChatStore');

const initialOrders = useOrderStore.getState();

beforeEach(() => {
  useOrderStore.setState(initialOrders, true);
  for (const fn of [station.fetchStationOverview, client.apiGet, inbox.getUnreadCount, chat.getConversations])
    fn.mockReset();
});
afterEach(() => vi.useRealTimers());

// Each store: start polling, then a script of poll outcomes; the poll function is the one request per cycle.
const stores = [
  {
    name: 'order',
    start: () => useOrderStore.getState().startPolling(),
    reset: () => useOrderStore.setState({ pollingTimer: null, pollingFailCount: 0 }),
    poll: station.fetchStationOverview,
    ok: () => {
      station.fetchStationOverview.mockResolvedValueOnce({});
      client.apiGet.mockResolvedValueOnce({ total: 0 });
    },
    fail: () => station.fetchStationOverview.mockRejectedValueOnce(new Error('down')),
  },
  {
    name: 'notification',
    start: () => useNotificationStore.getState().startPolling(),
    reset: () => useNotificationStore.setState({ pollingTimer: null, pollingFailCount: 0 }),
    poll: inbox.getUnreadCount,
    ok: () => inbox.getUnreadCount.mockResolvedValueOnce({ count: 2 }),
    fail: () => inbox.getUnreadCount.mockRejectedValueOnce(new Error('down')),
  },
  {
    name: 'chat',
    start: () => useChatStore.getState().startPolling(),
    reset: () => useChatStore.setState({ pollingTimer: null, pollingFailCount: 0 }),
    poll: chat.getConversations,
    ok: () => chat.getConversations.mockResolvedValueOnce({ items: [] }),
    fail: () => chat.getConversations.mockRejectedValueOnce(new Error('down')),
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
      expect(store.poll).toHaveBeenCalledTimes(index);
      await vi.advanceTimersByTimeAsync(1);
      expect(store.poll).toHaveBeenCalledTimes(index + 1);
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
      new Error('x'),
      { pendingCount: 1, disputeCount: 0 },
    ],
  ])('%s', { timeout: 20_000 }, async (_name, overview, disputes, expected) => {
    useOrderStore.setState({ disputeCount: 9, pollingFailCount: 2 });
    station.fetchStationOverview.mockResolvedValueOnce(overview);
    if (disputes instanceof Error) client.apiGet.mockRejectedValueOnce(disputes);
    else client.apiGet.mockResolvedValueOnce(disputes);
    await useOrderStore.getState().fetchPendingCount();
    expect(client.apiGet).toHaveBeenCalledWith('/api/v3/station/disputes');
    expect(useOrderStore.getState()).toMatchObject({ ...expected, pollingFailCount: 0 });
  });

  it('keeps the counters when the overview fails', { timeout: 20_000 }, async () => {
    useOrderStore.setState({ pendingCount: 4, disputeCount: 2 });
    station.fetchStationOverview.mockRejectedValueOnce(new Error('down'));
    await useOrderStore.getState().fetchPendingCount();
    expect(useOrderStore.getState()).toMatchObject({ pendingCount: 4, disputeCount: 2, pollingFailCount: 1 });
    expect(client.apiGet).not.toHaveBeenCalled();
  });
});

// A poll under way when the station accepts an order (接单 on a card reloads the counters at once):
// its answer was read before the order left the pending list.
describe('overlapping loads: the latest started stands', () => {
  const held = () => {
    let resolve!: (value: unknown) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
    return { promise, resolve, reject };
  };

  it.each([
    ['the newer answers, then the older', 'ok', { pendingCount: 2, reviewPendingCount: 0, disputeCount: 1 }],
    ['the newer fails, then the older answers', 'fail', { pendingCount: 5, reviewPendingCount: 4, disputeCount: 6 }],
  ] as const)('%s: the older changes nothing', { timeout: 20_000 }, async (_name, newer, expected) => {
    useOrderStore.setState({ pendingCount: 5, reviewPendingCount: 4, disputeCount: 6 });
    const overviews = [held(), held()];
    station.fetchStationOverview.mockReturnValueOnce(overviews[0].promise).mockReturnValueOnce(overviews[1].promise);
    client.apiGet.mockResolvedValueOnce({ total: 1 }).mockResolvedValueOnce({ total: 9 });
    const { fetchPendingCount } = useOrderStore.getState();
    const poll = fetchPendingCount();
    const afterAccept = fetchPendingCount();
    if (newer === 'ok') overviews[1].resolve({ pendingCount: 2 });
    else overviews[1].reject(new Error('down'));
    await afterAccept;
    overviews[0].resolve({ pendingCount: 3, pendingReviewCount: 7 });
    await poll;
    expect(useOrderStore.getState()).toMatchObject(expected);
  });
});
