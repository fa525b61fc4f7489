// The notification stream (server-sent events) and its test controls.
//
// GET /api/v3/notification-stream?token=T: an event source cannot send an
// Authorization header, so the token comes in the query; none or an unknown
// one is refused with 401. Alerts go out as named events (new_order, chat, ...)
// whose data is a JSON object with title, content, targetKind, targetId,
// sceneKey, createdAt, notificationId, messageId; an unnamed "ping" message
// keeps the connection alive every 15 s.
import { corsHeaders } from '../cors.mjs';
import { businessOfPhone, newId } from '../business.mjs';
import { streamControls, userOfToken } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

export const STREAM_PATH = '/api/v3/notification-stream';
export const KEEP_ALIVE_MS = 15_000;
export const EVENT_NAMES = ['new_order', 'order_status', 'income', 'system', 'audit', 'fee_change', 'chat', 'notification', 'role_changed', 'heartbeat'];

/** @type {Set<{ user: any, socket: import('node:net').Socket, openedAt: number, timer: NodeJS.Timeout }>} */
const open = new Set();

function frame({ event, data }) {
  const lines = String(data).split('\n').map((line) => `data: ${line}`);
  return `${event ? `event: ${event}\n` : ''}${lines.join('\n')}\n\n`;
}

function write(connection, message) {
  if (!connection.socket.destroyed) connection.socket.write(frame(message));
}

// The socket closes when the client goes, or when a test drops it.
const closed = (socket) =>
  new Promise((resolve) => {
    if (socket.destroyed) resolve();
    else socket.once('close', resolve);
  });

async function stream({ req, query }) {
  const token = query.token;
  // The journal keeps that a token came, never the token.
  if (token !== undefined) query.token = '[redacted]';
  const user = typeof token === 'string' ? userOfToken(token) : null;
  if (user === null) return fail(401, '未登录或登录已过期', { errorCode: 'UNAUTHORIZED' });
  const controls = streamControls();
  if (controls.refuse > 0) {
    controls.refuse--;
    return fail(503, 'stream refused by test control');
  }
  const socket = req.socket;
  if (controls.stall > 0) {
    // No headers at all: the client's attempt stays connecting until it gives up.
    controls.stall--;
    await closed(socket);
    return { status: 499, json: {} };
  }
  // Written on the socket directly: the app's reply helper answers whole bodies only.
  const head = {
    ...corsHeaders(req.headers.origin),
    'Content-Type': 'text/event-stream; charset=utf-8',
    'Cache-Control': 'no-cache',
    Connection: 'close',
  };
  socket.setNoDelay(true);
  socket.setTimeout(0);
  socket.write(`HTTP/1.1 200 OK\r\n${Object.entries(head).map(([k, v]) => `${k}: ${v}`).join('\r\n')}\r\n\r\n`);
  const connection = {
    user,
    socket,
    openedAt: Date.now(),
    timer: setInterval(() => {
      if (!streamControls().silent) write(connection, { data: 'ping' });
    }, KEEP_ALIVE_MS),
  };
  open.add(connection);
  socket.write(': connected\n\n');
  await closed(socket);
  clearInterval(connection.timer);
  open.delete(connection);
  // The response was already written by hand; this reply goes nowhere.
  return { status: 200, json: {} };
}

/** Makes the business record behind a pushed alert, so the polling fallback finds it too. */
function persist(kind, owner, payload) {
  const { data } = owner;
  const now = new Date().toISOString();
  if (kind === 'order') {
    const order = {
      id: newId(), title: payload.orderTitle ?? '鲜牛奶 1 箱', offerName: '鲜牛奶', type: 'proxy_purchase', status: 'pending',
      relation: 'seller', targetKind: 'order', sceneKey: 'seller_new_order', amount: 18, buyerName: '测试买家',
      buyerPhone: '13800000199', sellerPhone: owner.user.phone, createdAt: now,
    };
    delete payload.orderTitle;
    data.orders.unshift(order);
    return { title: '新订单提醒', content: `您有一个新订单「${order.title}」待接单`, targetKind: 'order', targetId: order.id, sceneKey: order.sceneKey, createdAt: now };
  }
  if (kind === 'inbox') {
    const message = {
      id: newId(), type: payload.type ?? 'notification', title: payload.title ?? '系统通知', content: payload.content ?? '',
      targetKind: payload.targetKind ?? null, targetId: payload.targetId ?? null, sceneKey: payload.sceneKey ?? null, createdAt: now, isRead: false,
    };
    data.messages.unshift(message);
    return { notificationId: message.id, createdAt: now };
  }
  if (kind === 'chat') {
    const conversation = data.conversations[0];
    const id = newId();
    conversation.unreadCount = (conversation.unreadCount ?? 0) + 1;
    conversation.lastMessageId = id;
    conversation.preview = payload.content ?? '新消息';
    conversation.updatedAt = now;
    data.chat.get(conversation.id)?.push({ id, conversationId: conversation.id, senderName: conversation.title, content: conversation.preview, createdAt: now, revoked: false });
    return { title: conversation.title, content: conversation.preview, targetKind: 'conversation', targetId: conversation.id, sceneKey: 'chat_new_message', messageId: id, createdAt: now };
  }
  return {};
}

// Body: { event?: name, data?: {...}, raw?: text, persist?: 'order' | 'inbox' | 'chat', phone? }.
function push({ body }) {
  const request = jsonObject(body) ?? {};
  const owner = businessOfPhone(request.phone);
  if (owner === null) return fail(404, '用户不存在');
  if (request.event !== undefined && !EVENT_NAMES.includes(request.event)) return fail(400, `unknown event: ${request.event}`);
  let data;
  let payload = null;
  if (typeof request.raw === 'string') {
    data = request.raw;
  } else {
    payload = { ...(request.data ?? {}) };
    Object.assign(payload, persist(request.persist, owner, payload));
    if (payload.createdAt === undefined) payload.createdAt = new Date().toISOString();
    data = JSON.stringify(payload);
  }
  let delivered = 0;
  const writtenAt = Date.now();
  for (const connection of open) {
    if (connection.user.id !== owner.user.id) continue;
    write(connection, { event: request.event, data });
    delivered++;
  }
  return ok({ delivered, payload, writtenAt });
}

export default [
  { method: 'GET', path: STREAM_PATH, handler: stream },
  { method: 'POST', path: '/__test/stream/push', handler: push },
  {
    // Body: { refuse?: n }: closes every open stream; the next n attempts answer 503.
    method: 'POST',
    path: '/__test/stream/drop',
    handler: ({ body }) => {
      const { refuse = 0 } = jsonObject(body) ?? {};
      streamControls().refuse = Number.isInteger(refuse) && refuse > 0 ? refuse : 0;
      const dropped = open.size;
      for (const connection of open) connection.socket.destroy();
      return ok({ dropped });
    },
  },
  {
    // Body: { silent: boolean }: stops or resumes the keep-alives of every stream.
    method: 'POST',
    path: '/__test/stream/silence',
    handler: ({ body }) => {
      streamControls().silent = (jsonObject(body) ?? {}).silent !== false;
      return ok(streamControls());
    },
  },
  {
    // Body: { count?: n }: the next n attempts get no answer until the client gives up.
    method: 'POST',
    path: '/__test/stream/stall',
    handler: ({ body }) => {
      const { count = 1 } = jsonObject(body) ?? {};
      streamControls().stall = Number.isInteger(count) && count > 0 ? count : 0;
      return ok(streamControls());
    },
  },
  {
    method: 'GET',
    path: '/__test/stream',
    handler: () => ok({ open: open.size, ...streamControls() }),
  },
];
