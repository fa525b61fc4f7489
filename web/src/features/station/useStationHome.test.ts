import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { backend, held as holdAnswer, ok, refuse, type Outcome } from '@/test/backend';

import { useStationHome } from '@/features/station/useStationHome';

const MY = 'GET /api/v3/station/my';
const GRIDS = 'GET /api/v3/grids/mine';
const TREND = 'GET /api/v3/grid/revenue/summary';
const gridStationsPath = (region: number) => `GET /api/v3/grids/${region}/stations`;
const communitiesPath = (id: number) => `GET /api/v3/station/${id}/region-communities`;
const overviewPath = (id: number) => `GET /api/v3/station/${id}/community-overview`;
/** The requests whose "METHOD /path" matches. */
const asked = (route: RegExp) => backend.requests.filter((r) => route.test(`${r.method} ${r.path}`));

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
  backend.on('GET /api/v3/global-config/public', ok({ defaultCoverageRadiusMeters: 1500 }));
});
afterEach(() => {
  vi.restoreAllMocks();
});

/** Answers every request at once, except the chosen step for station 101, which is held. */
function answer(held: Step): ReturnType<typeof holdAnswer> {
  const late = holdAnswer();
  const reply = (step: Step, id: number, value: unknown): Outcome =>
    step === held && id === 101 ? late.later : ok(value);
  session = 101;
  backend.on(MY, () => reply('station', session, myStation(session)));
  backend.on(GRIDS, () => ok(grids(session)));
  for (const [region, id] of [
    [9, 101],
    [7, 102],
  ]) {
    backend.on(gridStationsPath(region), () => reply('gridStations', id, gridStations(id)));
    backend.on(communitiesPath(id), () => reply('communities', id, communities(id)));
  }
  backend.on(TREND, (request) => {
    const id = Number(request.query.stationId);
    return reply('trend', id, trend(id));
  });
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
    await waitFor(() => expect(backend.sent(held === 'station' ? GRIDS : TREND)).not.toHaveLength(0));
    session = 102;
    rerender({ id: 102 });
    await waitFor(() => expect(result.current.regionCommunities).toEqual(communities(102).communities));
    await act(async () => late.release(ok(lateValue)));

    expect(result.current.center).toEqual({ lat: 30.102, lng: 114 });
    expect(result.current.mapCells).toEqual(['102_1', '102_2']);
    expect(result.current.regionCommunities).toEqual(communities(102).communities);
    expect(result.current.trend).toEqual(trend(102).trend);
    expect(result.current.isOperator).toBe(true);
  });

  it('answers that arrive after the page is gone are dropped', async () => {
    const late = answer('communities');
    const { result, unmount } = renderHook(() => useStationHome(101));
    await waitFor(() => expect(backend.sent(communitiesPath(101))).not.toHaveLength(0));
    const before = result.current;
    unmount();
    await act(async () => late.release(ok(communities(101))));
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
  ])('%s', async (_name, mine, outcome, gridsAnswer, isAsked) => {
    const gridsHeld = holdAnswer();
    backend.on(MY, ok(mine));
    backend.on(GRIDS, gridsHeld.later);
    backend.on(gridStationsPath(9), ok(gridStations(101)));
    backend.on(communitiesPath(101), ok({ communities: [] }));
    backend.on(overviewPath(101), ok(overview(101)));
    backend.on(TREND, ok(trend(101)));
    const { result } = renderHook(() => useStationHome(101));
    await waitFor(() => expect(result.current.trend).toEqual(trend(101).trend));
    expect(asked(/\/community-overview$/)).toHaveLength(0);
    expect(result.current.overviewLoading).toBe(true);

    await act(async () => gridsHeld.release(outcome === 'answers' ? ok(gridsAnswer) : refuse(400, 'x')));
    if (isAsked) {
      await waitFor(() => expect(result.current.overview?.totalCommunities).toBe(1));
      expect(asked(/\/community-overview$/).map((r) => r.path)).toEqual(['/api/v3/station/101/community-overview']);
    } else {
      await waitFor(() => expect(result.current.regionCommunities).toEqual([]));
      expect(asked(/\/community-overview$/)).toHaveLength(0);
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
    const next = holdAnswer();
    session = 101;
    backend.on(MY, () => (session === 101 ? ok(myStation(101)) : next.later));
    backend.on(GRIDS, () => ok(gridsOf(session)));
    for (const [region, id] of [
      [9, 101],
      [7, 102],
    ]) {
      backend.on(gridStationsPath(region), ok(gridStations(id)));
      backend.on(communitiesPath(id), ok(communities(id)));
      backend.on(overviewPath(id), ok(overview(id)));
    }
    backend.on(TREND, (request) => ok(trend(Number(request.query.stationId))));
    const { result, rerender } = renderHook(({ id }) => useStationHome(id), { initialProps: { id: 101 } });
    await waitFor(() =>
      expect(result.current.located).toEqual([{ communityId: 101, name: '101 小区', latitude: 30, longitude: 114 }]),
    );
    expect(result.current.center).toEqual({ lat: 30.101, lng: 114 });

    session = 102;
    rerender({ id: 102 });
    expect(shown(result.current)).toEqual(NOTHING_YET);
    await waitFor(() => expect(backend.sent(MY)).toHaveLength(2));
    expect(shown(result.current)).toEqual(NOTHING_YET);

    await act(async () => next.release(ok(myStation(102))));
    await waitFor(() =>
      expect(result.current.located).toEqual([{ communityId: 102, name: '102 小区', latitude: 30, longitude: 114 }]),
    );
    expect(result.current.center).toEqual({ lat: 30.102, lng: 114 });
  });
});
