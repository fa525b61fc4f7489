import { describe, expect, it } from 'vitest';
import { conversationIdOf, messageBody, ownSenderIdOf, readChatMessages, relativeTime } from '@/features/chat/chatText';
import { BIG_ID, LONG_TEXT, MISSING, readingTable } from '@/test/answers';

describe('relative time of a conversation', () => {
  // 2024-03-10 12:00:00 UTC is 20:00 in Beijing.
  const now = Date.UTC(2024, 2, 10, 12, 0, 0);
  const before = (ms: number) => new Date(now - ms).toISOString();
  const MIN = 60_000;
  const HOUR = 60 * MIN;
  const DAY = 24 * HOUR;

  it.each([
    ['30 s', before(30_000), '刚刚'],
    ['59.9 s', before(59_900), '刚刚'],
    ['a time a little ahead of this clock', before(-5_000), '刚刚'],
    ['5 min', before(5 * MIN), '5分钟前'],
    ['59 min 59 s', before(60 * MIN - 1_000), '59分钟前'],
    ['1 h', before(HOUR), '1小时前'],
    ['23 h 59 min', before(DAY - MIN), '23小时前'],
    ['24 h', before(DAY), '1天前'],
    ['3 days', before(3 * DAY), '3天前'],
    ['6 days 23 h', before(7 * DAY - HOUR), '6天前'],
    ['8 days, Beijing time', before(8 * DAY + 9 * HOUR), '03-02 11:00'],
    ['a text without offset is UTC', '2024-03-01 20:30:00', '03-02 04:30'],
    ['a time that does not parse', 'soon', ''],
    ['no time', undefined, ''],
  ])('%s', (_name, updatedAt, expected) => {
    expect(relativeTime(updatedAt, now)).toBe(expected);
  });
});

describe('message content', () => {
  it.each([
    [
      'an image path is shown from the asset base',
      '[image]/uploads/a.png',
      { kind: 'image', url: 'http://127.0.0.1:8787/uploads/a.png' },
    ],
    [
      'an image URL is kept',
      '[image]https://cdn.example.com/b.jpg',
      { kind: 'image', url: 'https://cdn.example.com/b.jpg' },
    ],
    ['an image without a path has no URL', '[image]', { kind: 'image', url: null }],
    ['text is itself', '牛奶什么时候到？', { kind: 'text', text: '牛奶什么时候到？' }],
    ['"[image]" further in is text', '看 [image]/a.png', { kind: 'text', text: '看 [image]/a.png' }],
    ['no content is empty text', undefined, { kind: 'text', text: '' }],
  ])('%s', (_name, content, expected) => {
    expect(messageBody(content)).toEqual(expected);
  });
});

describe('conversation ids', () => {
  it.each([
    ['12', 12],
    ['3001', 3001],
    ['0', null],
    ['-3', null],
    ['007', null],
    ['1.5', null],
    ['1e3', null],
    [' 12', null],
    ['12abc', null],
    ['..', null],
    ['9007199254740993', null],
    ['', null],
    [undefined, null],
  ])('conversation id %j gives %j', (param, expected) => {
    expect(conversationIdOf(param)).toBe(expected);
  });
});

describe('own messages', () => {
  const messages = [
    { id: 1, senderUserId: 'buyer-1', senderName: '李阿姨' },
    { id: 2, senderUserId: 'u-station', senderName: '张站长' },
  ];

  it.each([
    ['the session user id among the senders', { id: 'u-station' }, '李阿姨', 'u-station'],
    ['a user who has not written yet owns nothing', { id: 'u-other' }, '张站长', null],
    ['without a user id, the sender that is not the counterparty', {}, '李阿姨', 'u-station'],
    ['without a user id or a counterparty name, nothing', null, undefined, null],
  ])('%s', (_name, user, counterparty, expected) => {
    expect(ownSenderIdOf(messages, user, counterparty)).toBe(expected);
  });

  it('matches ids across number and text', () => {
    expect(ownSenderIdOf([{ senderUserId: 42 }], { id: '42' }, 'x')).toBe('42');
  });
});

// A conversation's messages as the back end seeds them, then one field changed at a time.
const chatMessage = {
  id: 71,
  senderUserId: 9001,
  senderName: '王阿姨',
  content: '你好',
  createdAt: '2026-12-01T08:00:00Z',
  readAt: null,
};
const chatAnswer = {
  items: [chatMessage],
  conversation: { targetKind: 'order', counterpartyName: '王阿姨', counterpartyPhone: '138' },
};

readingTable("a conversation's messages", readChatMessages, chatAnswer, [
  ['items', {}, [], 'messages'],
  ['items', null, [], 'messages'],
  ['items', MISSING, [], 'messages'],
  ['items[0]', null, [], 'messages'],
  ['items[0].content', 42, undefined, 'messages[0].content'],
  ['items[0].content', LONG_TEXT, LONG_TEXT, 'messages[0].content'],
  ['items[0].senderUserId', BIG_ID, undefined, 'messages[0].senderUserId'],
  ['items[0].createdAt', {}, undefined, 'messages[0].createdAt'],
  ['conversation', [], null],
  ['conversation', null, null],
  ['conversation.counterpartyName', 42, undefined],
]);
