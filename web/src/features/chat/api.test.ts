import { beforeEach, describe, expect, it } from 'vitest';
import { sentBy } from '@/test/backend';

const { configureApiClient } = await import('@/api/client');
const chat = await import('@/features/chat/api');

beforeEach(() => {
  configureApiClient({ getToken: () => 'tok' });
});

describe('chat endpoints send their method, path, query and body', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['getChatMessages', () => chat.getChatMessages(12), 'GET', '/api/v3/chat/messages?conversationId=12'],
    [
      'sendChatMessage',
      () => chat.sendChatMessage(12, '你好'),
      'POST',
      '/api/v3/chat/messages',
      { conversationId: 12, content: '你好' },
    ],
    ['revokeChatMessage', () => chat.revokeChatMessage(5), 'POST', '/api/v3/chat/messages/5/revoke'],
    [
      'revokeChatMessage keeps a hostile id one segment',
      () => chat.revokeChatMessage('7/cancel?x=1#'),
      'POST',
      '/api/v3/chat/messages/7%2Fcancel%3Fx%3D1%23/revoke',
    ],
  ];
  it.each(cases)('%s', async (_name, call, method, path, body) => {
    expect(await sentBy(call)).toEqual({ method, path, body });
  });
});
