import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { backend, sentBy } from '@/test/backend';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

const { configureApiClient } = await import('@/api/client');
const orders = await import('@/api/orders');
const inbox = await import('@/api/inbox');
const chat = await import('@/api/chat');
const station = await import('@/api/station');
const auth = await import('@/api/auth');

const ok = (data: unknown = { done: true }) => ({ status: 200, body: { code: 0, msg: 'ok', data } });

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('endpoint wrappers send their method, path, query and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    [
      'getOrders pending seller',
      () => orders.getOrders({ status: 'pending', relation: 'seller', pageSize: 20 }),
      'GET',
      '/api/v3/orders?pageSize=20&relation=seller&status=pending',
    ],
    [
      'getOrders drops 0 and empty text',
      () => orders.getOrders({ page: 0, keyword: '', type: 'entrust' }),
      'GET',
      '/api/v3/orders?type=entrust',
    ],
    ['getOrders without query', () => orders.getOrders(), 'GET', '/api/v3/orders'],
    ['getOrderContacts', () => orders.getOrderContacts(7), 'GET', '/api/v3/orders/7'],
    ['postOrderAccept', () => orders.postOrderAccept(7), 'POST', '/api/v3/orders/7/accept'],
    [
      'assignOrderProvider',
      () => orders.assignOrderProvider(7, 'u-9'),
      'POST',
      '/api/v3/orders/7/assign',
      { providerUserId: 'u-9' },
    ],
    ['getAssignableProviders', () => orders.getAssignableProviders(7), 'GET', '/api/v3/orders/7/assignable-providers'],
    [
      'getMessages unread page',
      () => inbox.getMessages({ page: 2, pageSize: 50, isRead: false }),
      'GET',
      '/api/v3/messages?page=2&pageSize=50&isRead=false',
    ],
    ['getMessages without isRead', () => inbox.getMessages({ page: 1 }), 'GET', '/api/v3/messages?page=1'],
    ['markMessageRead', () => inbox.markMessageRead(42), 'POST', '/api/v3/messages/42/read'],
    ['markAllMessagesRead', () => inbox.markAllMessagesRead(), 'POST', '/api/v3/messages/read-all'],
    ['getUnreadCount', () => inbox.getUnreadCount(), 'GET', '/api/v3/messages/unread-count'],
    ['getConversations', () => chat.getConversations(), 'GET', '/api/v3/chat/conversations'],
    ['fetchStationOverview', () => station.fetchStationOverview(), 'GET', '/api/v3/station/overview'],
    ['fetchMyStation', () => station.fetchMyStation(), 'GET', '/api/v3/station/my'],
    ['fetchStationDisputeCount', () => station.fetchStationDisputeCount(), 'GET', '/api/v3/station/disputes'],
    [
      'startDesktopLogin',
      () => auth.startDesktopLogin(),
      'POST',
      '/api/v3/auth/desktop-login/start',
      { DeviceName: 'Quenmar', Platform: 'desktop' },
    ],
    [
      'getDesktopLoginStatus',
      () => auth.getDesktopLoginStatus('s 1', 'k&2'),
      'GET',
      '/api/v3/auth/desktop-login/status?sessionId=s%201&pollKey=k%262',
    ],
    [
      'adminLogin',
      () => auth.adminLogin('13800000000', 'pw'),
      'POST',
      '/api/v3/auth/admin-login',
      { phone: '13800000000', password: 'pw' },
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sentBy(call)).toEqual({ method, path, body });
  });
});

describe('an id from the network or a route stays one path segment', () => {
  const hostile = '7/cancel?x=1#';
  const cases: [string, () => Promise<unknown>, string][] = [
    ['getOrderContacts', () => orders.getOrderContacts(hostile), '/api/v3/orders/7%2Fcancel%3Fx%3D1%23'],
    ['postOrderAccept', () => orders.postOrderAccept(hostile), '/api/v3/orders/7%2Fcancel%3Fx%3D1%23/accept'],
    ['markMessageRead with ..', () => inbox.markMessageRead('../read-all'), '/api/v3/messages/..%2Fread-all/read'],
  ];
  it.each(cases)('%s', async (_name, call, path) => {
    expect((await sentBy(call)).path).toBe(path);
  });
});

describe('getMessages reads the answer', () => {
  it.each([
    [
      'items and totalCount',
      { items: [{ id: 1 }], totalCount: 9, page: 1, pageSize: 50 },
      { list: [{ id: 1 }], total: 9, page: 1, pageSize: 50 },
      false,
    ],
    ['no items', { page: 1 }, { list: [], total: 0, page: 1, pageSize: undefined }, true],
  ])('%s', async (_name, data, expected, warns) => {
    backend.answer(ok(data));
    expect(await inbox.getMessages({ isRead: false })).toEqual(expected);
    const warned = vi
      .mocked(console.warn)
      .mock.calls.some((c) => c[0] === '[notifications] getMessages returned empty items, raw=');
    expect(warned).toBe(warns);
    expect(console.log).toHaveBeenCalledWith(
      '[notifications] getMessages raw response type:',
      'object',
      'hasItems:',
      !warns || 'items' in data,
      'itemsLen:',
      expected.list.length,
    );
  });
});

// An inbox page as the back end seeds it, then one field changed at a time.
const message = {
  id: 61,
  type: 'order',
  title: '新订单',
  content: '有一笔新订单',
  targetKind: 'order',
  targetId: 1029,
  sceneKey: 'order_new',
  createdAt: '2026-12-01T08:00:00Z',
  isRead: false,
};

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

readingTable('the unread count', inbox.readUnreadCount, { count: 3 }, [
  ['count', '3', undefined],
  ['count', null, undefined],
  ['count', MISSING, undefined],
]);

readingTable('the conversation list', chat.readConversationPage, { items: [{ id: 1, unreadCount: 2 }] }, [
  ['items', { id: 1 }, []],
  ['items', null, []],
  // The entries stay as they came: the store and the polling fallback each read them.
  ['items[0]', null, [null], 'items'],
]);

readingTable('a page of orders', orders.readOrderList, { list: [{ id: 9 }], total: 1 }, [
  ['list', { id: 9 }, []],
  ['list', MISSING, []],
  ['total', '1', undefined],
]);

readingTable('the order contacts', orders.readOrderContacts, { buyerPhone: '13800000001', sellerPhone: 13800000002 }, [
  ['buyerPhone', { n: 1 }, undefined],
  ['sellerPhone', ['x'], undefined],
  ['sellerPhone', 13800000002, 13800000002],
]);

const provider = { userId: 11, displayName: '王师傅', businessType: '家政', phone: '139' };
readingTable('the assignable providers', orders.readAssignableProviders, { providers: [provider] }, [
  ['providers', provider, [], ''],
  ['providers[0]', null, [], ''],
  ['providers[0].userId', MISSING, [], ''],
  ['providers[0].userId', BIG_ID, [], ''],
  ['providers[0].phone', 13900000000, '13900000000', '[0].phone'],
  ['providers[0].displayName', { text: '王' }, '', '[0].displayName'],
]);

readingTable('the station answer', station.readMyStationAnswer, { station: { id: 101, name: '东湖一号站' } }, [
  ['station', null, undefined],
  ['station', [{ id: 101 }], undefined],
  ['station.name', 7, 7],
]);

readingTable('the dispute count', station.readDisputeCount, { total: 4, items: [{ id: 1 }] }, [
  ['total', '4', 1, ''],
  ['total', MISSING, 1, ''],
  ['items', MISSING, 4, ''],
  ['total', null, 1, ''],
]);

describe('reading the dispute count of an answer without total or items', () => {
  it.each([
    ['null', null],
    ['a list', [1, 2]],
    ['an empty record', {}],
    ['items that are no list', { items: { a: 1 } }],
  ])('%s counts none', (_name, answer) => {
    expect(station.readDisputeCount(answer)).toBe(0);
  });
});

readingTable(
  'the desktop login start',
  auth.readDesktopLoginStart,
  { sessionId: 's-1', pollKey: 'k-1', qrPayload: 'quenmar://login?s=1', expiresAt: 1_760_000_000_000 },
  [
    ['sessionId', 42, undefined],
    ['qrPayload', { url: 'x' }, undefined],
    ['expiresAt', '2026-12-01T08:00:00Z', '2026-12-01T08:00:00Z'],
    ['expiresAt', [1], undefined],
  ],
);

readingTable('the desktop login status', auth.readDesktopLoginStatus, { status: 'approved', token: 't-1' }, [
  ['status', MISSING, ''],
  ['status', 1, ''],
  ['token', { value: 't-1' }, undefined],
]);

readingTable('the administrator login', auth.readAdminLogin, { token: 't-1' }, [
  ['token', 7, undefined],
  ['token', MISSING, undefined],
]);
