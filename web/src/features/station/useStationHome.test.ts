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
// The answers pass through the endpoints' own readers, as they do in the app.
vi.mock('@/features/station/homeApi', async () => {
  const read = await import('@/features/station/homeData');
  const through =
    <A extends unknown[]>(fn: (...args: A) => unknown, reader: (answer: unknown) => unknown) =>
    async (...args: A) =>
      reader(await fn(...args));
  return {
    fetchMyGrids: through(grid.fetchMyGrids, read.readPurchases),
    fetchGridStations: through(grid.fetchGridStations, read.readGridStations),
    fetchRevenueTrend: through(grid.fetchRevenueTrend, read.readTrend),
    fetchPublicGlobalConfig: through(station.fetchPublicGlobalConfig, read.readPublicConfig),
    fetchRegionCommunities: through(station.fetchRegionCommunities, read.readRegionCommunities),
    fetchStationCommunityOverview: through(station.fetchStationCommunityOverview, read.readCommunityOverview),
  };
});

const { useStationHome } = await import('@/features/station/useStationHome');

// Station 101 operates region 9; station 102 operates region 7. Each answer names its station.
const myStation = (id: number) => ({ station: { id, latitude: 30 + id / 1000, longitude: 114 } });
const grids = (id: number) => ({
  purchases: [{ id, regionConfigId: id === 101 ? 9 : 7, cellKeysJson: JSON.stringify([`${id}_1`]) }],
});
const gridStations = (id: number) => ({ operatorStationId: id, cellKeys: [`${id}_1`, `${id}_2`], stations: [] });
const communities = (id: number) => ({
  communities: [{ communityId: id, name: `${id} 小区`, latitude: 30, longitude: 114 }],
});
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
  const reply = (step: Step, id: number, value: unknown) =>
    step === held && id === 101 ? late.promise : Promise.resolve(value);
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
    const { result, rerender } = renderHook(({ id }) => useStationHome(id), {
      initialProps: { id: 101 as number | null },
    });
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

describe('the community overview', () => {
  const overview = (id: number) => ({
    totalCommunities: 1,
    totalMembers: 9,
    communities: [{ communityId: id, communityName: `${id} 小区`, latitude: 30, longitude: 114 }],
  });

  // Whether a station lies in a region is known from its station and its grids: the overview
  // (the communities of a station outside any region) waits for them, and a regional station never asks.
  it.each<[string, unknown, 'answers' | 'fails', unknown, boolean]>([
    ['outside any region: asked once', myStation(101), 'answers', { purchases: [] }, true],
    ['in a region by its purchases: not asked', myStation(101), 'answers', grids(101), false],
    [
      'absorbed into a region: not asked',
      { station: { ...myStation(101).station, absorbedRegionConfigId: 9 } },
      'answers',
      { purchases: [] },
      false,
    ],
    ['the grids failed, so no region is known: asked once', myStation(101), 'fails', null, true],
  ])('%s', async (_name, mine, outcome, gridsAnswer, asked) => {
    const gridsHeld = deferred<unknown>();
    station.fetchMyStation.mockResolvedValue(mine);
    grid.fetchMyGrids.mockReturnValue(gridsHeld.promise);
    grid.fetchGridStations.mockResolvedValue(gridStations(101));
    station.fetchRegionCommunities.mockResolvedValue({ communities: [] });
    station.fetchStationCommunityOverview.mockResolvedValue(overview(101));
    grid.fetchRevenueTrend.mockResolvedValue(trend(101));
    const { result } = renderHook(() => useStationHome(101));
    await waitFor(() => expect(result.current.trend).toEqual(trend(101).trend));
    expect(station.fetchStationCommunityOverview).not.toHaveBeenCalled();
    expect(result.current.overviewLoading).toBe(true);

    await act(async () => (outcome === 'answers' ? gridsHeld.resolve(gridsAnswer) : gridsHeld.reject(new Error('x'))));
    if (asked) {
      await waitFor(() => expect(result.current.overview?.totalCommunities).toBe(1));
      expect(station.fetchStationCommunityOverview.mock.calls).toEqual([[101]]);
    } else {
      await waitFor(() => expect(result.current.regionCommunities).toEqual([]));
      expect(station.fetchStationCommunityOverview).not.toHaveBeenCalled();
      expect(result.current.overviewLoading).toBe(false);
    }
  });
});

describe('a change of station', () => {
  const overview = (id: number) => ({
    communities: [{ communityId: id, communityName: `${id} 小区`, latitude: 30, longitude: 114 }],
  });
  const NOTHING_YET = {
    center: null,
    mapCells: [],
    nearbyStations: [],
    radiusKm: null,
    inRegion: false,
    isOperator: false,
    regionCommunities: null,
    overview: null,
    located: [],
    mapLoading: true,
  };
  const shown = (home: Record<string, unknown>) =>
    Object.fromEntries(Object.keys(NOTHING_YET).map((key) => [key, home[key]]));

  // Station 101 fully answered, then station 102 whose own station answer is held.
  it.each([
    ['in a region', (id: number) => grids(id)],
    ['outside any region', () => ({ purchases: [] })],
  ])("%s: shows nothing of the previous station's coverage while the next one loads", async (_name, gridsOf) => {
    const next = deferred<unknown>();
    session = 101;
    station.fetchMyStation.mockImplementation(() => (session === 101 ? Promise.resolve(myStation(101)) : next.promise));
    grid.fetchMyGrids.mockImplementation(() => Promise.resolve(gridsOf(session)));
    grid.fetchGridStations.mockImplementation((region: number) =>
      Promise.resolve(gridStations(region === 9 ? 101 : 102)),
    );
    station.fetchRegionCommunities.mockImplementation((id: number) => Promise.resolve(communities(id)));
    station.fetchStationCommunityOverview.mockImplementation((id: number) => Promise.resolve(overview(id)));
    grid.fetchRevenueTrend.mockImplementation((id: number) => Promise.resolve(trend(id)));
    const { result, rerender } = renderHook(({ id }) => useStationHome(id), { initialProps: { id: 101 } });
    await waitFor(() =>
      expect(result.current.located).toEqual([{ communityId: 101, name: '101 小区', latitude: 30, longitude: 114 }]),
    );
    expect(result.current.center).toEqual({ lat: 30.101, lng: 114 });

    session = 102;
    rerender({ id: 102 });
    expect(shown(result.current)).toEqual(NOTHING_YET);
    await waitFor(() => expect(station.fetchMyStation).toHaveBeenCalledTimes(2));
    expect(shown(result.current)).toEqual(NOTHING_YET);

    await act(async () => next.resolve(myStation(102)));
    await waitFor(() =>
      expect(result.current.located).toEqual([{ communityId: 102, name: '102 小区', latitude: 30, longitude: 114 }]),
    );
    expect(result.current.center).toEqual({ lat: 30.102, lng: 114 });
  });
});
