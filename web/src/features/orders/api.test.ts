import { beforeEach, describe, expect, it } from 'vitest';
import { sentBy } from '@/test/backend';

const { configureApiClient } = await import('@/api/client');
const orders = await import('@/features/orders/api');

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

describe('order endpoints send their method, path and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['fetchOrderDetail', () => orders.fetchOrderDetail(7), 'GET', '/api/v3/orders/7'],
    ['postOrderCancel', () => orders.postOrderCancel('7'), 'POST', '/api/v3/orders/7/cancel'],
    ['postOrderComplete', () => orders.postOrderComplete(7), 'POST', '/api/v3/orders/7/complete'],
    [
      'verifyIdleAndList',
      () => orders.verifyIdleAndList(3),
      'POST',
      '/api/v3/station/idle/verify-and-list',
      { publicationId: 3 },
    ],
    ['rejectIdle', () => orders.rejectIdle(3), 'POST', '/api/v3/station/idle/reject', { publicationId: 3 }],
    [
      'fetchOrderDetail keeps a hostile id one segment',
      () => orders.fetchOrderDetail('7/cancel?x=1#'),
      'GET',
      '/api/v3/orders/7%2Fcancel%3Fx%3D1%23',
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sentBy(call)).toEqual({ method, path, body });
  });
});
