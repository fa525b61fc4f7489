import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backend } from '@/test/backend';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const orders = await import('@/api/orders');
const inbox = await import('@/api/inbox');
const chat = await import('@/api/chat');
const station = await import('@/api/station');
const grid = await import('@/api/grid');
const region = await import('@/api/region');
const profile = await import('@/api/profile');

const ok = (data: unknown = { done: true }) => ({ status: 200, body: { code: 0, msg: 'ok', data } });

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

async function sent(call: () => Promise<unknown>) {
  backend.answer(ok());
  await call();
  const [request] = backend.requests;
  return {
    method: request.method,
    path: request.url.slice(apiBaseUrl.length),
    body: request.body === undefined ? undefined : JSON.parse(String(request.body)),
  };
}

describe('endpoint wrappers send their method, path, query and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['getOrders pending seller', () => orders.getOrders({ status: 'pending', relation: 'seller', pageSize: 20 }), 'GET', '/api/v3/orders?pageSize=20&relation=seller&status=pending'],
    ['getOrders drops 0 and empty text', () => orders.getOrders({ page: 0, keyword: '', type: 'entrust' }), 'GET', '/api/v3/orders?type=entrust'],
    ['getOrders without query', () => orders.getOrders(), 'GET', '/api/v3/orders'],
    ['getOrderDetail', () => orders.getOrderDetail(7), 'GET', '/api/v3/orders/7'],
    ['postOrderAccept', () => orders.postOrderAccept(7), 'POST', '/api/v3/orders/7/accept'],
    ['postOrderCancel', () => orders.postOrderCancel('7'), 'POST', '/api/v3/orders/7/cancel'],
    ['postOrderComplete', () => orders.postOrderComplete(7), 'POST', '/api/v3/orders/7/complete'],
    ['assignOrderProvider', () => orders.assignOrderProvider(7, 'u-9'), 'POST', '/api/v3/orders/7/assign', { providerUserId: 'u-9' }],
    ['getAssignableProviders', () => orders.getAssignableProviders(7), 'GET', '/api/v3/orders/7/assignable-providers'],
    ['getMessages unread page', () => inbox.getMessages({ page: 2, pageSize: 50, isRead: false }), 'GET', '/api/v3/messages?page=2&pageSize=50&isRead=false'],
    ['getMessages without isRead', () => inbox.getMessages({ page: 1 }), 'GET', '/api/v3/messages?page=1'],
    ['markMessageRead', () => inbox.markMessageRead(42), 'POST', '/api/v3/messages/42/read'],
    ['markAllMessagesRead', () => inbox.markAllMessagesRead(), 'POST', '/api/v3/messages/read-all'],
    ['getUnreadCount', () => inbox.getUnreadCount(), 'GET', '/api/v3/messages/unread-count'],
    ['getConversations', () => chat.getConversations(), 'GET', '/api/v3/chat/conversations'],
    ['getChatMessages', () => chat.getChatMessages(12), 'GET', '/api/v3/chat/messages?conversationId=12'],
    ['sendChatMessage', () => chat.sendChatMessage(12, '你好'), 'POST', '/api/v3/chat/messages', { conversationId: 12, content: '你好' }],
    ['revokeChatMessage', () => chat.revokeChatMessage(5), 'POST', '/api/v3/chat/messages/5/revoke'],
    ['fetchStationOverview', () => station.fetchStationOverview(), 'GET', '/api/v3/station/overview'],
    ['verifyIdleAndList', () => station.verifyIdleAndList(3), 'POST', '/api/v3/station/idle/verify-and-list', { publicationId: 3 }],
    ['rejectIdle', () => station.rejectIdle(3), 'POST', '/api/v3/station/idle/reject', { publicationId: 3 }],
    ['fetchMyStation', () => station.fetchMyStation(), 'GET', '/api/v3/station/my'],
    ['fetchPublicGlobalConfig', () => station.fetchPublicGlobalConfig(), 'GET', '/api/v3/global-config/public'],
    ['approveStation', () => station.approveStation('st-2'), 'POST', '/api/v3/station/st-2/approve'],
    ['rejectStation', () => station.rejectStation('st-2'), 'POST', '/api/v3/station/st-2/reject'],
    ['fetchCoveredCommunities', () => station.fetchCoveredCommunities('st-1'), 'GET', '/api/v3/station/st-1/covered-communities'],
    ['fetchCommunityStats', () => station.fetchCommunityStats('st-1'), 'GET', '/api/v3/station/st-1/community-stats'],
    ['fetchStationCommunityOverview', () => station.fetchStationCommunityOverview('st-1'), 'GET', '/api/v3/station/st-1/community-overview'],
    ['unbindCommunity', () => station.unbindCommunity('st-1', 'c-1'), 'DELETE', '/api/v3/station/st-1/community/c-1/unbind'],
    ['respondCommunityApplication', () => station.respondCommunityApplication('st-1', 'c-1', true), 'PUT', '/api/v3/station/st-1/community/c-1/respond', { accept: true, designatedManagerUserId: null }],
    ['searchCommunityUsers', () => station.searchCommunityUsers('st-1', 'c-1', '张 三&x'), 'GET', '/api/v3/station/st-1/community/c-1/search-users?keyword=%E5%BC%A0+%E4%B8%89%26x'],
    ['bindCommunity', () => station.bindCommunity('st-1', 'c-1', 0.1, 'u-2'), 'PUT', '/api/v3/station/st-1/community/c-1/bind', { adManagementFeeRate: 0.1, designatedManagerUserId: 'u-2' }],
    ['fetchCommunityApplications', () => station.fetchCommunityApplications('st-1'), 'GET', '/api/v3/station/st-1/applications'],
    ['fetchRegionCommunities', () => station.fetchRegionCommunities('st-1'), 'GET', '/api/v3/station/st-1/region-communities'],
    ['fetchMyGrids', () => grid.fetchMyGrids(), 'GET', '/api/v3/grids/mine'],
    ['fetchPendingStations', () => grid.fetchPendingStations(), 'GET', '/api/v3/grids/mine/pending-stations'],
    ['releaseGridReservations', () => grid.releaseGridReservations(), 'POST', '/api/v3/grids/reservations/release'],
    ['fetchGridStations', () => grid.fetchGridStations(9), 'GET', '/api/v3/grids/9/stations'],
    ['fetchRevenueTrend default month', () => grid.fetchRevenueTrend('st-1'), 'GET', '/api/v3/grid/revenue/summary?stationId=st-1&period=month'],
    ['fetchRevenueTrend week', () => grid.fetchRevenueTrend('st-1', 'week'), 'GET', '/api/v3/grid/revenue/summary?stationId=st-1&period=week'],
    ['fetchRegionIncome', () => region.fetchRegionIncome('r-1'), 'GET', '/api/v3/region/r-1/income'],
    ['renameRegion', () => region.renameRegion('r-1', '东区'), 'PUT', '/api/v3/region/r-1/rename', { DisplayName: '东区' }],
    ['getProfile', () => profile.getProfile(), 'GET', '/api/v3/profile'],
    ['saveProfile', () => profile.saveProfile({ nickname: 'n' }), 'POST', '/api/v3/profile', { nickname: 'n' }],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sent(call)).toEqual({ method, path, body });
  });
});

describe('an id from the network or a route stays one path segment', () => {
  const hostile = '7/cancel?x=1#';
  const cases: [string, () => Promise<unknown>, string][] = [
    ['getOrderDetail', () => orders.getOrderDetail(hostile), '/api/v3/orders/7%2Fcancel%3Fx%3D1%23'],
    ['postOrderAccept', () => orders.postOrderAccept(hostile), '/api/v3/orders/7%2Fcancel%3Fx%3D1%23/accept'],
    ['markMessageRead with ..', () => inbox.markMessageRead('../read-all'), '/api/v3/messages/..%2Fread-all/read'],
    ['revokeChatMessage', () => chat.revokeChatMessage(hostile), '/api/v3/chat/messages/7%2Fcancel%3Fx%3D1%23/revoke'],
    ['unbindCommunity', () => station.unbindCommunity('a/b', 'c?d'), '/api/v3/station/a%2Fb/community/c%3Fd/unbind'],
    ['fetchGridStations', () => grid.fetchGridStations('1/../2'), '/api/v3/grids/1%2F..%2F2/stations'],
    ['renameRegion', () => region.renameRegion('r&1', 'x'), '/api/v3/region/r%261/rename'],
    ['fetchRevenueTrend stationId in query', () => grid.fetchRevenueTrend('1&period=year'), '/api/v3/grid/revenue/summary?stationId=1%26period%3Dyear&period=month'],
  ];
  it.each(cases)('%s', async (_name, call, path) => {
    expect((await sent(call)).path).toBe(path);
  });
});

describe('getMessages reads the answer', () => {
  it.each([
    ['items and totalCount', { items: [{ id: 1 }], totalCount: 9, page: 1, pageSize: 50 }, { list: [{ id: 1 }], total: 9, page: 1, pageSize: 50 }, false],
    ['no items', { page: 1 }, { list: [], total: 0, page: 1, pageSize: undefined }, true],
  ])('%s', async (_name, data, expected, warns) => {
    backend.answer(ok(data));
    expect(await inbox.getMessages({ isRead: false })).toEqual(expected);
    const warned = vi.mocked(console.warn).mock.calls.some((c) => c[0] === '[notifications] getMessages returned empty items, raw=');
    expect(warned).toBe(warns);
    expect(console.log).toHaveBeenCalledWith('[notifications] getMessages raw response type:', 'object', 'hasItems:', !warns || 'items' in data, 'itemsLen:', expected.list.length);
  });
});

// An inbox page as the back end seeds it, then one field changed at a time.
const message = { id: 61, type: 'order', title: '新订单', content: '有一笔新订单', targetKind: 'order', targetId: 1029, sceneKey: 'order_new', createdAt: '2026-12-01T08:00:00Z', isRead: false };

readingTable('a page of messages', inbox.readMessagePage, { items: [message], totalCount: 1, page: 1, pageSize: 20 }, [
  ['items', {}, [], 'list'],
  ['items', null, [], 'list'],
  ['items', MISSING, [], 'list'],
  ['items[0]', null, [], 'list'],
  ['items[0].id', BIG_ID, undefined, 'list[0].id'],
  ['items[0].title', 42, undefined, 'list[0].title'],
  ['items[0].content', LONG_TEXT, LONG_TEXT, 'list[0].content'],
  ['items[0].isRead', 'abc', undefined, 'list[0].isRead'],
  ['items[0].targetId', {}, undefined, 'list[0].targetId'],
  ['totalCount', 'abc', 0, 'total'],
  ['page', 'abc', undefined, 'page'],
]);
