// Run: node --test tools/demo-backend/
// The conversation and profile endpoints as the chat and profile pages use them.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));
const T = { timeout: 15_000 };

let proc;
let origin;
let token;

async function call(method, path, body) {
  const headers = { Authorization: `Bearer ${token}` };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(origin + path, { method, headers, body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body) });
  return { status: res.status, ...(await res.json()) };
}

async function stationToken() {
  const post = (path, body) =>
    fetch(origin + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());
  const start = (await post('/api/v3/auth/desktop-login/start', {})).data;
  await post('/__test/qr/approve', { sessionId: start.sessionId });
  const status = await fetch(`${origin}/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`).then((r) => r.json());
  return status.data.token;
}

before(async () => {
  proc = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  origin = await new Promise((resolve) =>
    proc.stdout.on('data', (d) => {
      const m = /listening on (http:\/\/\S+)/.exec(String(d));
      if (m) resolve(m[1]);
    }),
  );
});
after(() => proc?.kill());
beforeEach(async () => {
  await fetch(`${origin}/__test/reset`, { method: 'POST' });
  token = await stationToken();
});

const conversation = async (id) => (await call('GET', '/api/v3/chat/conversations')).data.items.find((c) => c.id === id);

describe('conversations', () => {
  test('a conversation names its counterparty; reading it clears its unread count', T, async () => {
    const first = (await call('GET', '/api/v3/chat/conversations')).data.items[0];
    assert.ok(first.unreadCount > 0, 'the newest conversation is seeded unread');
    const { items, conversation: c } = (await call('GET', `/api/v3/chat/messages?conversationId=${first.id}`)).data;
    assert.equal(c.counterpartyName, first.title);
    assert.match(c.counterpartyPhone, /^1\d{10}$/);
    assert.ok(items.length > 0);
    for (const m of items) {
      assert.equal(typeof m.senderUserId, 'string');
      assert.equal(m.senderUserId === 'u-station', m.senderName === '张站长', 'own messages carry the user id and nickname');
    }
    assert.equal((await conversation(first.id)).unreadCount, 0);
    assert.equal((await call('GET', '/api/v3/chat/messages?conversationId=9999')).status, 404);
  });

  test('a sent message comes back as the sender\'s own and becomes the preview; an image previews as [图片]', T, async () => {
    const sent = await call('POST', '/api/v3/chat/messages', { conversationId: 3002, content: '明早送到' });
    assert.equal(sent.status, 200);
    assert.deepEqual([sent.data.senderUserId, sent.data.readAt], ['u-station', null]);
    const { items } = (await call('GET', '/api/v3/chat/messages?conversationId=3002')).data;
    assert.equal(items.at(-1).content, '明早送到');
    assert.equal((await conversation(3002)).preview, '明早送到');

    await call('POST', '/api/v3/chat/messages', { conversationId: 3002, content: '[image]/uploads/chat_message/a.png' });
    assert.equal((await conversation(3002)).preview, '[图片]');
  });

  test('sends that cannot be kept are refused', T, async () => {
    for (const [body, status] of [
      [{ conversationId: 3002, content: '   ' }, 400],
      [{ conversationId: 3002 }, 400],
      [{ conversationId: 9999, content: '在吗' }, 404],
      ['not json', 404],
    ]) {
      assert.equal((await call('POST', '/api/v3/chat/messages', body)).status, status, JSON.stringify(body));
    }
  });

  test('revoking removes only an own message; the counterparty\'s is refused and stays', T, async () => {
    const { items } = (await call('GET', '/api/v3/chat/messages?conversationId=3002')).data;
    const own = items.find((m) => m.senderUserId === 'u-station');
    const theirs = items.find((m) => m.senderUserId !== 'u-station');
    assert.equal((await call('POST', `/api/v3/chat/messages/${theirs.id}/revoke`)).status, 403);
    assert.equal((await call('POST', `/api/v3/chat/messages/${own.id}/revoke`)).status, 200);
    const after = (await call('GET', '/api/v3/chat/messages?conversationId=3002')).data.items.map((m) => m.id);
    assert.deepEqual(after, items.filter((m) => m !== own).map((m) => m.id));
  });
});

describe('profile', () => {
  test('the seeded profile carries the fields of the profile form', T, async () => {
    const { data } = await call('GET', '/api/v3/profile');
    assert.deepEqual(data, {
      nickname: '张站长', avatarUrl: null, buildingNo: '3栋', unitNo: '2单元', phone: '13800000001',
      currentCommunity: { id: 'c-1', name: '东湖花园' },
    });
  });

  test('a save changes the editable fields only, and a reset brings the seeded profile back', T, async () => {
    const saved = await call('POST', '/api/v3/profile', { nickname: '', unitNo: '5单元', phone: '13999999999', currentCommunity: { name: 'x' } });
    assert.equal(saved.status, 200);
    const { data } = await call('GET', '/api/v3/profile');
    assert.deepEqual([data.nickname, data.unitNo, data.buildingNo, data.phone, data.currentCommunity.name], ['', '5单元', '3栋', '13800000001', '东湖花园']);

    await fetch(`${origin}/__test/reset`, { method: 'POST' });
    token = await stationToken();
    assert.equal((await call('GET', '/api/v3/profile')).data.nickname, '张站长');
  });

  test('a save that is not a profile is refused and changes nothing', T, async () => {
    for (const body of ['[1]', { nickname: 7 }, { nickname: 'x'.repeat(31) }]) {
      assert.equal((await call('POST', '/api/v3/profile', body)).status, 400, JSON.stringify(body));
    }
    assert.equal((await call('GET', '/api/v3/profile')).data.nickname, '张站长');
    assert.equal((await fetch(`${origin}/api/v3/profile`)).status, 401);
  });
});
