import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createHttpStub } from '@/test/httpStub';

const http = vi.hoisted(() => ({ stub: null as unknown as ReturnType<typeof createHttpStub> }));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: (input: string | URL | Request, init?: RequestInit) => http.stub.fetch(input, init),
}));

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const orders = await import('@/features/orders/api');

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

describe('order endpoints send their method, path and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['fetchOrderDetail', () => orders.fetchOrderDetail(7), 'GET', '/api/v3/orders/7'],
    ['postOrderCancel', () => orders.postOrderCancel('7'), 'POST', '/api/v3/orders/7/cancel'],
    ['postOrderComplete', () => orders.postOrderComplete(7), 'POST', '/api/v3/orders/7/complete'],
    ['verifyIdleAndList', () => orders.verifyIdleAndList(3), 'POST', '/api/v3/station/idle/verify-and-list', { publicationId: 3 }],
    ['rejectIdle', () => orders.rejectIdle(3), 'POST', '/api/v3/station/idle/reject', { publicationId: 3 }],
    ['fetchOrderDetail keeps a hostile id one segment', () => orders.fetchOrderDetail('7/cancel?x=1#'), 'GET', '/api/v3/orders/7%2Fcancel%3Fx%3D1%23'],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sent(call)).toEqual({ method, path, body });
  });
});
