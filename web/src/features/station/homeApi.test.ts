import { beforeEach, describe, expect, it } from 'vitest';
import { sentBy } from '@/test/backend';

const { configureApiClient } = await import('@/api/client');
const home = await import('@/features/station/homeApi');

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

describe('station home endpoints send their method, path and query', () => {
  const cases: [string, () => Promise<unknown>, string, string][] = [
    ['fetchMyGrids', () => home.fetchMyGrids(), 'GET', '/api/v3/grids/mine'],
    ['fetchGridStations', () => home.fetchGridStations(9), 'GET', '/api/v3/grids/9/stations'],
    [
      'fetchGridStations keeps a hostile id one segment',
      () => home.fetchGridStations('1/../2'),
      'GET',
      '/api/v3/grids/1%2F..%2F2/stations',
    ],
    [
      'fetchRevenueTrend default month',
      () => home.fetchRevenueTrend('st-1'),
      'GET',
      '/api/v3/grid/revenue/summary?stationId=st-1&period=month',
    ],
    [
      'fetchRevenueTrend week',
      () => home.fetchRevenueTrend('st-1', 'week'),
      'GET',
      '/api/v3/grid/revenue/summary?stationId=st-1&period=week',
    ],
    [
      'fetchRevenueTrend stationId in query',
      () => home.fetchRevenueTrend('1&period=year'),
      'GET',
      '/api/v3/grid/revenue/summary?stationId=1%26period%3Dyear&period=month',
    ],
    ['fetchPublicGlobalConfig', () => home.fetchPublicGlobalConfig(), 'GET', '/api/v3/global-config/public'],
    [
      'fetchStationCommunityOverview',
      () => home.fetchStationCommunityOverview('st-1'),
      'GET',
      '/api/v3/station/st-1/community-overview',
    ],
    [
      'fetchRegionCommunities',
      () => home.fetchRegionCommunities('st-1'),
      'GET',
      '/api/v3/station/st-1/region-communities',
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path) => {
    expect(await sentBy(call)).toEqual({ method, path, body: undefined });
  });
});
