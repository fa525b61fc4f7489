import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createHttpStub } from '@/test/httpStub';

const http = vi.hoisted(() => ({ stub: null as unknown as ReturnType<typeof createHttpStub> }));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: (input: string | URL | Request, init?: RequestInit) => http.stub.fetch(input, init),
}));

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const api = await import('@/features/admin-accounts/api');

const ok = (data: unknown) => ({ status: 200, body: { code: 0, msg: 'ok', data } });

beforeEach(() => {
  http.stub = createHttpStub();
  configureApiClient({ getToken: () => 'tok' });
});

function last() {
  const request = http.stub.sent.at(-1)!;
  return {
    method: request.method,
    path: request.url.slice(apiBaseUrl.length),
    body: request.body === undefined ? undefined : JSON.parse(String(request.body)),
  };
}

describe('requests: only the keys that are set, in order', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['users without search', () => api.fetchAdminUsers({ phone: '', page: 1 }), 'GET', '/api/v3/admin/user-list?page=1&limit=20'],
    ['users with search', () => api.fetchAdminUsers({ phone: '138 0', page: 3 }), 'GET', '/api/v3/admin/user-list?phone=138+0&page=3&limit=20'],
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
    ['audits', () => api.fetchSettlementAudits({ status: 'pending', page: 1 }), 'GET', '/api/v3/admin/settlement-audits?status=pending&page=1&pageSize=20'],
    ['decision without note', () => api.decideSettlementSlip(9, 'approved', ''), 'POST', '/api/v3/admin/settlement-slips/9/decision', { status: 'approved' }],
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
    ['pending stations', () => api.fetchPendingProfitSharingStations(), 'GET', '/api/v3/admin/stations/pending-profit-sharing'],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    http.stub.answer(ok({ items: [] }));
    await call();
    expect(last()).toEqual({ method, path, body });
  });

  it.each([
    ['orders', {}, '/api/v3/finance/exports?type=orders'],
    ['annual', { startDate: '2026-01-01', endDate: '2026-12-31' }, '/api/v3/finance/exports?type=annual&startDate=2026-01-01&endDate=2026-12-31'],
  ] as const)('export of %s with %o', async (type, range, path) => {
    http.stub.answer({ status: 200, raw: '\uFEFFa\r\n' });
    const bytes = new Uint8Array(await api.exportFinanceCsv(type, range));
    expect(last().path).toBe(path);
    expect([...bytes]).toEqual([0xef, 0xbb, 0xbf, 0x61, 0x0d, 0x0a]);
  });
});

describe('replies', () => {
  it('a list without items is empty and a page without total counts 0', async () => {
    http.stub.answer(ok({}), ok({}), ok({ items: 'x' }));
    await expect(api.fetchAdminUsers({ phone: '', page: 1 })).resolves.toEqual({ items: [], total: 0 });
    await expect(api.fetchCommunityAccess()).resolves.toEqual([]);
    await expect(api.fetchPendingProfitSharingStations()).resolves.toEqual([]);
  });

  it('an id enters the path as one segment', async () => {
    http.stub.answer(ok({}));
    await api.retryOrderSplit('1/../2' as unknown as number);
    expect(last().path).toBe('/api/v3/admin/orders/1%2F..%2F2/retry-split');
  });
});
