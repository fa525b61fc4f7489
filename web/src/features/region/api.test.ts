import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createHttpStub } from '@/test/httpStub';

const http = vi.hoisted(() => ({ stub: null as unknown as ReturnType<typeof createHttpStub> }));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: (input: string | URL | Request, init?: RequestInit) => http.stub.fetch(input, init),
}));

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const region = await import('@/features/region/api');

beforeEach(() => {
  http.stub = createHttpStub();
  configureApiClient({ getToken: () => 'tok' });
});

async function sent(call: () => Promise<unknown>) {
  http.stub.answer({ status: 200, body: { code: 0, msg: 'ok', data: { done: true } } });
  await call();
  const [request] = http.stub.sent;
  return {
    method: request.method,
    path: request.url.slice(apiBaseUrl.length),
    body: request.body === undefined ? undefined : JSON.parse(String(request.body)),
  };
}

describe('region endpoints send their method, path, query and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['fetchMyRegionId', () => region.fetchMyRegionId(), 'GET', '/api/v3/grids/mine'],
    ['fetchRegionIncome', () => region.fetchRegionIncome('r-1'), 'GET', '/api/v3/region/r-1/income'],
    ['renameRegion', () => region.renameRegion('r-1', '东区'), 'PUT', '/api/v3/region/r-1/rename', { DisplayName: '东区' }],
    ['fetchPendingStations', () => region.fetchPendingStations(), 'GET', '/api/v3/grids/mine/pending-stations'],
    ['releaseGridReservations', () => region.releaseGridReservations(), 'POST', '/api/v3/grids/reservations/release'],
    ['approveStation', () => region.approveStation('st-2'), 'POST', '/api/v3/station/st-2/approve'],
    ['rejectStation', () => region.rejectStation('st-2'), 'POST', '/api/v3/station/st-2/reject'],
    ['fetchCoveredCommunities', () => region.fetchCoveredCommunities('st-1'), 'GET', '/api/v3/station/st-1/covered-communities'],
    ['fetchCommunityStats', () => region.fetchCommunityStats('st-1'), 'GET', '/api/v3/station/st-1/community-stats'],
    ['fetchCommunityApplications', () => region.fetchCommunityApplications('st-1'), 'GET', '/api/v3/station/st-1/applications'],
    ['unbindCommunity', () => region.unbindCommunity('st-1', 'c-1'), 'DELETE', '/api/v3/station/st-1/community/c-1/unbind'],
    ['respondCommunityApplication', () => region.respondCommunityApplication('st-1', 'c-1', true), 'PUT', '/api/v3/station/st-1/community/c-1/respond', { accept: true, designatedManagerUserId: null }],
    ['searchCommunityUsers', () => region.searchCommunityUsers('st-1', 'c-1', '张 三&x'), 'GET', '/api/v3/station/st-1/community/c-1/search-users?keyword=%E5%BC%A0+%E4%B8%89%26x'],
    ['bindCommunity', () => region.bindCommunity('st-1', 'c-1', 0.1, 'u-2'), 'PUT', '/api/v3/station/st-1/community/c-1/bind', { adManagementFeeRate: 0.1, designatedManagerUserId: 'u-2' }],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sent(call)).toEqual({ method, path, body });
  });
});

describe('an id from the network or a route stays one path segment', () => {
  const cases: [string, () => Promise<unknown>, string][] = [
    ['unbindCommunity', () => region.unbindCommunity('a/b', 'c?d'), '/api/v3/station/a%2Fb/community/c%3Fd/unbind'],
    ['renameRegion', () => region.renameRegion('r&1', 'x'), '/api/v3/region/r%261/rename'],
  ];
  it.each(cases)('%s', async (_name, call, path) => {
    expect((await sent(call)).path).toBe(path);
  });
});
