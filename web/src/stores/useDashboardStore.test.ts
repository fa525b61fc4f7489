import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ fetchStationOverview: vi.fn(), fetchMyStation: vi.fn() }));
vi.mock('@/api/station', () => api);

const { ApiError } = await import('@/api/client');
const { startDashboardReset, useDashboardStore } = await import('@/stores/useDashboardStore');
const { useAuthStore } = await import('@/stores/useAuthStore');

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  useDashboardStore.getState().reset();
  api.fetchMyStation.mockReset();
  api.fetchStationOverview.mockReset();
});
afterEach(() => useAuthStore.setState({ token: null }));

describe('fetchStats', () => {
  it.each([
    ['an ApiError shows its message', new ApiError('站点不存在', 404), '站点不存在'],
    ['any other failure shows the fallback', new TypeError('x'), '加载站点统计失败'],
  ])('%s and keeps the last good figures', async (_name, failure, text) => {
    api.fetchStationOverview.mockResolvedValueOnce({ todayOrders: 3 }).mockRejectedValueOnce(failure);
    await useDashboardStore.getState().fetchStats();
    await useDashboardStore.getState().fetchStats();
    expect(useDashboardStore.getState()).toMatchObject({ stats: { todayOrders: 3 }, error: text, statsLoading: false });
  });
});

describe('two overview loads overlapping', () => {
  it.each([
    ['the newer answers, then the older', 'ok', { stats: { todayOrders: 5 }, error: null }],
    ['the newer fails, then the older answers', 'fail', { stats: { todayOrders: 1 }, error: '站点不存在' }],
  ] as const)('%s: the older changes nothing', async (_name, newer, expected) => {
    api.fetchStationOverview.mockResolvedValueOnce({ todayOrders: 1 });
    await useDashboardStore.getState().fetchStats();
    const older = deferred<unknown>();
    const later = deferred<unknown>();
    api.fetchStationOverview.mockReturnValueOnce(older.promise).mockReturnValueOnce(later.promise);
    const first = useDashboardStore.getState().fetchStats();
    const second = useDashboardStore.getState().fetchStats();
    later.resolve(newer === 'ok' ? { todayOrders: 5 } : Promise.reject(new ApiError('站点不存在', 404)));
    await second;
    expect(useDashboardStore.getState().statsLoading).toBe(false);
    older.resolve({ todayOrders: 3 });
    await first;
    expect(useDashboardStore.getState()).toMatchObject({ ...expected, statsLoading: false });
  });

  it('the older answering first leaves the load running until the newer answers', async () => {
    const older = deferred<unknown>();
    const later = deferred<unknown>();
    api.fetchStationOverview.mockReturnValueOnce(older.promise).mockReturnValueOnce(later.promise);
    const first = useDashboardStore.getState().fetchStats();
    const second = useDashboardStore.getState().fetchStats();
    older.resolve({ todayOrders: 3 });
    await first;
    expect(useDashboardStore.getState()).toMatchObject({ stats: null, statsLoading: true });
    later.resolve({ todayOrders: 5 });
    await second;
    expect(useDashboardStore.getState()).toMatchObject({ stats: { todayOrders: 5 }, statsLoading: false });
  });
});

describe('fetchCurrentStation', () => {
  it('makes no request while a load runs or once the station is held', async () => {
    const answer = deferred<unknown>();
    api.fetchMyStation.mockReturnValueOnce(answer.promise);
    const first = useDashboardStore.getState().fetchCurrentStation();
    await useDashboardStore.getState().fetchCurrentStation();
    answer.resolve({ station: { id: 'st-001', name: '东湖一号站', extra: 1 } });
    await first;
    await useDashboardStore.getState().fetchCurrentStation();
    expect(api.fetchMyStation).toHaveBeenCalledTimes(1);
    expect(useDashboardStore.getState().currentStation).toEqual({ id: 'st-001', name: '东湖一号站' });
  });

  it.each([
    ['a station without id', () => api.fetchMyStation.mockResolvedValueOnce({ station: { name: 'x' } })],
    [
      'an id above 2^53',
      () => api.fetchMyStation.mockResolvedValueOnce({ station: { id: JSON.parse('9007199254740993'), name: 'x' } }),
    ],
    ['an id that is an object', () => api.fetchMyStation.mockResolvedValueOnce({ station: { id: {}, name: 'x' } })],
    ['a station that is a list', () => api.fetchMyStation.mockResolvedValueOnce({ station: [] })],
    ['a failure', () => api.fetchMyStation.mockRejectedValueOnce(new ApiError('x', 500))],
  ])('%s leaves it null and the next call asks again', async (_name, arrange) => {
    arrange();
    api.fetchMyStation.mockResolvedValueOnce({ station: { id: 5, name: 'n' } });
    await useDashboardStore.getState().fetchCurrentStation();
    expect(useDashboardStore.getState()).toMatchObject({ currentStation: null, stationLoading: false });
    await useDashboardStore.getState().fetchCurrentStation();
    expect(useDashboardStore.getState().currentStation).toEqual({ id: 5, name: 'n' });
  });

  it('a name of the wrong type reads as none', async () => {
    api.fetchMyStation.mockResolvedValueOnce({ station: { id: 5, name: { text: 'n' } } });
    await useDashboardStore.getState().fetchCurrentStation();
    expect(useDashboardStore.getState().currentStation).toEqual({ id: 5, name: undefined });
  });
});

describe('logout clears the previous account', () => {
  let stop: () => void;
  beforeEach(() => (stop = startDashboardReset()));
  afterEach(() => stop());

  it('drops held figures and a station answer that arrives after the logout', async () => {
    useAuthStore.setState({ token: 'old' });
    api.fetchStationOverview.mockResolvedValueOnce({ todayOrders: 3 });
    await useDashboardStore.getState().fetchStats();
    const late = deferred<unknown>();
    api.fetchMyStation.mockReturnValueOnce(late.promise);
    const pending = useDashboardStore.getState().fetchCurrentStation();
    useAuthStore.setState({ token: null });
    late.resolve({ station: { id: 'st-old', name: '旧站' } });
    await pending;
    expect(useDashboardStore.getState()).toMatchObject({ stats: null, currentStation: null, stationLoading: false });
  });
});
