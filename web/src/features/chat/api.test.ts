import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createHttpStub } from '@/test/httpStub';

const http = vi.hoisted(() => ({ stub: null as unknown as ReturnType<typeof createHttpStub> }));
vi.mock('@/host/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/host/http')>()),
  httpFetch: (input: string | URL | Request, init?: RequestInit) => http.stub.fetch(input, init),
}));

const { apiBaseUrl, configureApiClient } = await import('@/api/client');
const chat = await import('@/features/chat/api');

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

describe('chat endpoints send their method, path, query and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['getChatMessages', () => chat.getChatMessages(12), 'GET', '/api/v3/chat/messages?conversationId=12'],
    ['sendChatMessage', () => chat.sendChatMessage(12, '你好'), 'POST', '/api/v3/chat/messages', { conversationId: 12, content: '你好' }],
    ['revokeChatMessage', () => chat.revokeChatMessage(5), 'POST', '/api/v3/chat/messages/5/revoke'],
    ['revokeChatMessage keeps a hostile id one segment', () => chat.revokeChatMessage('7/cancel?x=1#'), 'POST', '/api/v3/chat/messages/7%2Fcancel%3Fx%3D1%23/revoke'],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sent(call)).toEqual({ method, path, body });
  });
});
