import { beforeEach, describe, expect, it } from 'vitest';
import { backend } from '@/test/backend';
import { BIG_ID, MISSING, readingTable } from '@/test/answers';

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const api = await import('@/features/admin-accounts/api');

const ok = (data: unknown) => ({ status: 200, body: { code: 0, msg: 'ok', data } });

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

function last() {
  const request = backend.requests.at(-1)!;
  return {
    method: request.method,
    path: request.url.slice(apiBaseUrl.length),
    body: request.body === undefined ? undefined : JSON.parse(String(request.body)),
  };
}

describe('requests: only the keys that are set, in order', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    [
      'users without search',
      () => api.fetchAdminUsers({ phone: '', page: 1 }),
      'GET',
      '/api/v3/admin/user-list?page=1&limit=20',
    ],
    [
      'users with search',
      () => api.fetchAdminUsers({ phone: '138 0', page: 3 }),
      'GET',
      '/api/v3/admin/user-list?phone=138+0&page=3&limit=20',
    ],
    ['community access', () => api.fetchCommunityAccess(), 'GET', '/api/v3/admin/community-access'],
    ['orders unfiltered', () => api.fetchAdminOrders({ page: 1 }), 'GET', '/api/v3/admin/orders?page=1&pageSize=20'],
    [
      'orders by split status',
      () => api.fetchAdminOrders({ status: undefined, splitStatus: 'failed', page: 2 }),
      'GET',
      '/api/v3/admin/orders?splitStatus=failed&page=2&pageSize=20',
    ],
    [
      'orders by both',
      () => api.fetchAdminOrders({ status: 'paid', splitStatus: 'pending', page: 1 }),
      'GET',
      '/api/v3/admin/orders?status=paid&splitStatus=pending&page=1&pageSize=20',
    ],
    ['retry split', () => api.retryOrderSplit(7003), 'POST', '/api/v3/admin/orders/7003/retry-split', undefined],
    [
      'audits',
      () => api.fetchSettlementAudits({ status: 'pending', page: 1 }),
      'GET',
      '/api/v3/admin/settlement-audits?status=pending&page=1&pageSize=20',
    ],
    [
      'decision without note',
      () => api.decideSettlementSlip(9, 'approved', ''),
      'POST',
      '/api/v3/admin/settlement-slips/9/decision',
      { status: 'approved' },
    ],
    [
      'decision with note',
      () => api.decideSettlementSlip(9, 'rejected', '金额不符'),
      'POST',
      '/api/v3/admin/settlement-slips/9/decision',
      { status: 'rejected', decisionNote: '金额不符' },
    ],
    ['annual fees without range', () => api.fetchAnnualFeeOrders({}), 'GET', '/api/v3/finance/annual-fee-orders'],
    [
      'annual fees in a range',
      () => api.fetchAnnualFeeOrders({ startDate: '2026-03-01', endDate: '2026-09-30' }),
      'GET',
      '/api/v3/finance/annual-fee-orders?startDate=2026-03-01&endDate=2026-09-30',
    ],
    [
      'pending stations',
      () => api.fetchPendingProfitSharingStations(),
      'GET',
      '/api/v3/admin/stations/pending-profit-sharing',
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    backend.answer(ok({ items: [] }));
    await call();
    expect(last()).toEqual({ method, path, body });
  });

  it.each([
    ['orders', {}, '/api/v3/finance/exports?type=orders'],
    [
      'annual',
      { startDate: '2026-01-01', endDate: '2026-12-31' },
      '/api/v3/finance/exports?type=annual&startDate=2026-01-01&endDate=2026-12-31',
    ],
  ] as const)('export of %s with %o', async (type, range, path) => {
    backend.answer({ status: 200, raw: '\uFEFFa\r\n' });
    const bytes = new Uint8Array(await api.exportFinanceCsv(type, range));
    expect(last().path).toBe(path);
    expect([...bytes]).toEqual([0xef, 0xbb, 0xbf, 0x61, 0x0d, 0x0a]);
  });
});

describe('replies', () => {
  it('a list without items is empty and a page without total counts 0', async () => {
    backend.answer(ok({}), ok({}), ok({ items: 'x' }));
    await expect(api.fetchAdminUsers({ phone: '', page: 1 })).resolves.toEqual({ items: [], total: 0 });
    await expect(api.fetchCommunityAccess()).resolves.toEqual([]);
    await expect(api.fetchPendingProfitSharingStations()).resolves.toEqual([]);
  });

  it('an id enters the path as one segment', async () => {
    backend.answer(ok({}));
    await api.retryOrderSplit('1/../2' as unknown as number);
    expect(last().path).toBe('/api/v3/admin/orders/1%2F..%2F2/retry-split');
  });
});

// Two rows each, so a row that is left out shows as the next one moving up.
const user = (id: number) => ({
  id,
  phone: '13800000001',
  nickname: '张站长',
  roleKeys: ['station_master'],
  communityName: '东湖花园',
  displayStatus: '正常',
  createdAt: '2026-01-01 09:00:00',
  lastLoginAt: '2026-12-14 08:30:00',
});
const order = (id: number) => ({
  id,
  orderNo: `QM${id}`,
  title: '鲜牛奶',
  amount: 3650,
  displayStatus: '已支付',
  splitStatus: 'failed',
  unsettledAmount: 3650,
  createdAt: '2026-12-01 08:20:00',
});
const slip = (id: number) => ({
  id,
  settlementNo: `JS${id}`,
  supplierName: '鲜丰农场',
  amount: 50000,
  settlementAmount: 49500,
  actualAmount: 49495,
  status: 'pending',
  productName: '生鲜代买',
  createdAt: '2026-11-01 14:00:00',
});

readingTable(
  'a page of the user list',
  (answer) => api.readAdminUsers(answer, 1),
  { items: [user(7), user(8)], total: 45 },
  [
    ['items[0]', null, 8, 'items[0].id'],
    ['items[0]', 'x', 8, 'items[0].id'],
    ['items[0].id', MISSING, 8, 'items[0].id'],
    ['items[0].id', '7', 8, 'items[0].id'],
    ['items[0].id', BIG_ID, 8, 'items[0].id'],
    ['items[0].id', 7.5, 8, 'items[0].id'],
    // A second row with the same id would share its key.
    ['items[1].id', 7, undefined, 'items[1]'],
    ['items[0].nickname', { text: '张站长' }, undefined],
    ['items[0].phone', 13800000001, undefined],
    ['items[0].roleKeys', 'station_master', undefined],
    ['items[0].roleKeys', MISSING, undefined],
    ['items[0].roleKeys', ['tester', 3, null, { role: 'x' }], ['tester']],
    ['items[0].communityName', null, undefined],
    ['items[0].displayStatus', ['正常'], undefined],
    ['items[0].lastLoginAt', 1700000000, undefined],
    ['total', '45', 2],
    ['total', MISSING, 2],
    ['total', null, 2],
    ['total', 0, 2],
    ['total', -1, 2],
    ['total', 45.5, 2],
  ],
);

// The page bar must reach the page on screen, or the table cuts its rows away.
readingTable(
  'the total of page 3',
  (answer) => api.readAdminOrders(answer, 3),
  { items: [order(41), order(42)], total: 60 },
  [
    ['total', 60, 60],
    ['total', MISSING, 42],
    ['total', 20, 42],
  ],
);

readingTable(
  'a page of the order list',
  (answer) => api.readAdminOrders(answer, 1),
  { items: [order(7), order(8)], total: 2 },
  [
    ['items[0]', null, 8, 'items[0].id'],
    ['items[0].id', null, 8, 'items[0].id'],
    ['items[0].id', '7', 8, 'items[0].id'],
    ['items[1].id', 7, undefined, 'items[1]'],
    ['items[0].orderNo', 7, undefined],
    ['items[0].amount', '3650', undefined],
    ['items[0].amount', Number.NaN, undefined],
    ['items[0].splitStatus', { key: 'failed' }, undefined],
    ['items[0].unsettledAmount', null, undefined],
    ['items[0].displayStatus', 1, undefined],
    ['items[0].createdAt', {}, undefined],
  ],
);

readingTable(
  'a page of the settlement audits',
  (answer) => api.readSettlementAudits(answer, 1),
  { items: [slip(9001), slip(9002)], total: 2 },
  [
    ['items[0]', [slip(9001)], 9002, 'items[0].id'],
    ['items[0].id', MISSING, 9002, 'items[0].id'],
    ['items[0].id', BIG_ID, 9002, 'items[0].id'],
    ['items[1].id', 9001, undefined, 'items[1]'],
    ['items[0].settlementNo', null, undefined],
    ['items[0].supplierName', ['鲜丰农场'], undefined],
    ['items[0].amount', '50000', undefined],
    ['items[0].actualAmount', true, undefined],
    ['items[0].status', { status: 'pending' }, undefined],
    ['items[0].productName', 5, undefined],
    ['total', 'many', 2],
  ],
);

const access = {
  id: 3,
  name: '东湖花园',
  province: '浙江省',
  city: '杭州市',
  district: '西湖区',
  accessMode: 'open',
  accessStatus: 'active',
  memberCount: 128,
};
readingTable('the community access list', api.readCommunityAccess, { communities: [access] }, [
  ['communities[0]', null, [], ''],
  ['communities[0].id', 'abc', [], ''],
  ['communities[0].name', 1, undefined, '[0].name'],
  ['communities[0].accessMode', null, undefined, '[0].accessMode'],
  ['communities[0].accessStatus', ['active'], undefined, '[0].accessStatus'],
  ['communities[0].memberCount', '128', undefined, '[0].memberCount'],
]);

const annual = {
  id: 51,
  orderNo: 'NF51',
  regionNameSnapshot: '西湖片区',
  stationId: 101,
  annualFeeAmount: 99900,
  status: 'active',
  purchasedAt: '2026-01-01 10:00:00',
  expiresAt: '2027-01-01 10:00:00',
};
readingTable('the annual-fee orders', api.readAnnualFeeOrders, { items: [annual] }, [
  ['items[0]', null, [], ''],
  ['items[0].id', MISSING, [], ''],
  ['items[0].orderNo', 51, undefined, '[0].orderNo'],
  ['items[0].stationId', '101', undefined, '[0].stationId'],
  ['items[0].annualFeeAmount', '99900', undefined, '[0].annualFeeAmount'],
  ['items[0].status', {}, undefined, '[0].status'],
  ['items[0].expiresAt', null, undefined, '[0].expiresAt'],
]);

const waiting = {
  id: 101,
  stationName: '东湖站',
  contactName: '李四',
  wechatSubMchId: '1900000109',
  relationType: 'direct',
  pendingDays: 8,
  onboardingActivatedAt: '2026-11-01 09:00:00',
};
readingTable('the stations waiting for profit sharing', api.readPendingStations, { items: [waiting] }, [
  ['items[0]', 7, [], ''],
  ['items[0].id', '101', [], ''],
  ['items[0].wechatSubMchId', 1900000109, undefined, '[0].wechatSubMchId'],
  ['items[0].relationType', ['direct'], undefined, '[0].relationType'],
  ['items[0].pendingDays', '8', undefined, '[0].pendingDays'],
]);

readingTable('the split retry', api.readRetryResult, { message: '已重新提交分账' }, [
  ['message', 7, undefined],
  ['message', MISSING, undefined],
]);
