import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { deferred, type Deferred } from '@/test/pageRender';

const station = vi.hoisted(() => ({
  fetchMyStation: vi.fn(),
  fetchPublicGlobalConfig: vi.fn(),
  fetchRegionCommunities: vi.fn(),
  fetchStationCommunityOverview: vi.fn(),
}));
vi.mock('@/api/station', async (original) => ({ ...(await original<object>()), ...station }));
const grid = vi.hoisted(() => ({ fetchMyGrids: vi.fn(), fetchGridStations: vi.fn(), fetchRevenueTrend: vi.fn() }));
vi.mock('@/api/grid', async (original) => ({ ...(await original<object>()), ...grid }));

const { useStationHome } = await import('@/features/station/useStationHome');

// Station 101 operates region 9; station 102 operates region 7. Each answer names its station.
const myStation = (id: number) => ({ station: { id, latitude: 30 + id / 1000, longitude: 114 } });
const grids = (id: number) => ({ purchases: [{ id, regionConfigId: id === 101 ? 9 : 7, cellKeysJson: JSON.stringify([`${id}_1`]) }] });
const gridStations = (id: number) => ({ operatorStationId: id, cellKeys: [`${id}_1`, `${id}_2`], stations: [] });
const communities = (id: number) => ({ communities: [{ communityId: id, name: `${id} 小区`, latitude: 30, longitude: 114 }] });
const trend = (id: number) => ({ trend: [{ period: '12-01', revenue: id }] });

type Step = 'station' | 'gridStations' | 'communities' | 'trend';
// "My station" is asked without an id: the session's station is the one answered.
let session = 101;

beforeEach(() => {
  station.fetchMyStation.mockReset();
  station.fetchPublicGlobalConfig.mockReset().mockResolvedValue({ defaultCoverageRadiusMeters: 1500 });
  station.fetchRegionCommunities.mockReset();
  station.fetchStationCommunityOverview.mockReset().mockResolvedValue(null);
  grid.fetchMyGrids.mockReset();
  grid.fetchGridStations.mockReset();
  grid.fetchRevenueTrend.mockReset();
});
afterEach(() => {
  vi.restoreAllMocks();
});

/** Answers every request at once, except the chosen step for station 101, which is held. */
function answer(held: Step): Deferred<unknown> {
  const late = deferred<unknown>();
  const reply = (step: Step, id: number, value: unknown) => (step === held && id === 101 ? late.promise : Promise.resolve(value));
  session = 101;
  station.fetchMyStation.mockImplementation(() => reply('station', session, myStation(session)));
  grid.fetchMyGrids.mockImplementation(() => Promise.resolve(grids(session)));
  grid.fetchGridStations.mockImplementation((region: number) => {
    const id = region === 9 ? 101 : 102;
    return reply('gridStations', id, gridStations(id));
  });
  station.fetchRegionCommunities.mockImplementation((id: number) => reply('communities', id, communities(id)));
  grid.fetchRevenueTrend.mockImplementation((id: number) => reply('trend', id, trend(id)));
  return late;
}

describe('useStationHome', () => {
  // A change of station while a step of the previous station's chain is on its way: that step's
  // late answer, and anything after it, is dropped.
  it.each<[Step, unknown]>([
    ['station', myStation(101)],
    ['gridStations', gridStations(101)],
    ['communities', communities(101)],
    ['trend', trend(101)],
  ])('the previous station, held at its %s, does not land over the next', async (held, lateValue) => {
    const late = answer(held);
    const { result, rerender } = renderHook(({ id }) => useStationHome(id), { initialProps: { id: 101 as number | null } });
    await waitFor(() => expect(held === 'station' ? grid.fetchMyGrids : grid.fetchRevenueTrend).toHaveBeenCalled());
    session = 102;
    rerender({ id: 102 });
    await waitFor(() => expect(result.current.regionCommunities).toEqual(communities(102).communities));
    await act(async () => late.resolve(lateValue));

    expect(result.current.center).toEqual({ lat: 30.102, lng: 114 });
    expect(result.current.mapCells).toEqual(['102_1', '102_2']);
    expect(result.current.regionCommunities).toEqual(communities(102).communities);
    expect(result.current.trend).toEqual(trend(102).trend);
    expect(result.current.isOperator).toBe(true);
  });

  it('answers that arrive after the page is gone are dropped', async () => {
    const late = answer('communities');
    const { result, unmount } = renderHook(() => useStationHome(101));
    await waitFor(() => expect(station.fetchRegionCommunities).toHaveBeenCalled());
    const before = result.current;
    unmount();
    await act(async () => late.resolve(communities(101)));
    expect(result.current).toBe(before);
  });
});
