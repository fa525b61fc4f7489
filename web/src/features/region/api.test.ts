import { beforeEach, describe, expect, it } from 'vitest';
import { sentBy } from '@/test/backend';

const { configureApiClient } = await import('@/api/client');
const region = await import('@/features/region/api');

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

describe('region endpoints send their method, path, query and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['fetchMyRegionId', () => region.fetchMyRegionId(), 'GET', '/api/v3/grids/mine'],
    ['fetchRegionIncome', () => region.fetchRegionIncome('r-1'), 'GET', '/api/v3/region/r-1/income'],
    [
      'renameRegion',
      () => region.renameRegion('r-1', '东区'),
      'PUT',
      '/api/v3/region/r-1/rename',
      { DisplayName: '东区' },
    ],
    ['fetchPendingStations', () => region.fetchPendingStations(), 'GET', '/api/v3/grids/mine/pending-stations'],
    ['releaseGridReservations', () => region.releaseGridReservations(), 'POST', '/api/v3/grids/reservations/release'],
    ['approveStation', () => region.approveStation('st-2'), 'POST', '/api/v3/station/st-2/approve'],
    ['rejectStation', () => region.rejectStation('st-2'), 'POST', '/api/v3/station/st-2/reject'],
    [
      'fetchCoveredCommunities',
      () => region.fetchCoveredCommunities('st-1'),
      'GET',
      '/api/v3/station/st-1/covered-communities',
    ],
    ['fetchCommunityStats', () => region.fetchCommunityStats('st-1'), 'GET', '/api/v3/station/st-1/community-stats'],
    [
      'fetchCommunityApplications',
      () => region.fetchCommunityApplications('st-1'),
      'GET',
      '/api/v3/station/st-1/applications',
    ],
    [
      'unbindCommunity',
      () => region.unbindCommunity('st-1', 'c-1'),
      'DELETE',
      '/api/v3/station/st-1/community/c-1/unbind',
    ],
    [
      'respondCommunityApplication',
      () => region.respondCommunityApplication('st-1', 'c-1', true),
      'PUT',
      '/api/v3/station/st-1/community/c-1/respond',
      { accept: true, designatedManagerUserId: null },
    ],
    [
      'searchCommunityUsers',
      () => region.searchCommunityUsers('st-1', 'c-1', '张 三&x'),
      'GET',
      '/api/v3/station/st-1/community/c-1/search-users?keyword=%E5%BC%A0+%E4%B8%89%26x',
    ],
    [
      'bindCommunity',
      () => region.bindCommunity('st-1', 'c-1', 0.1, 'u-2'),
      'PUT',
      '/api/v3/station/st-1/community/c-1/bind',
      { adManagementFeeRate: 0.1, designatedManagerUserId: 'u-2' },
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sentBy(call)).toEqual({ method, path, body });
  });
});

describe('an id from the network or a route stays one path segment', () => {
  const cases: [string, () => Promise<unknown>, string][] = [
    ['unbindCommunity', () => region.unbindCommunity('a/b', 'c?d'), '/api/v3/station/a%2Fb/community/c%3Fd/unbind'],
    ['renameRegion', () => region.renameRegion('r&1', 'x'), '/api/v3/region/r%261/rename'],
  ];
  it.each(cases)('%s', async (_name, call, path) => {
    expect((await sentBy(call)).path).toBe(path);
  });
});
