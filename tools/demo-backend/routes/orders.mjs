// Orders, inbox messages and chat of the logged-in user.
import { authed, newId, pathParts, sameId } from '../business.mjs';
import { rowControls } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

// With the rows control set to plain, list rows leave out targetKind and sceneKey,
// as the lists of some back ends do; the records themselves keep them.
function shaped(rows) {
  if (!rowControls().plain) return rows;
  return rows.map(({ targetKind: _kind, sceneKey: _scene, ...rest }) => rest);
}

const positive = (value, fallback) => (/^\d+$/.test(String(value ?? '')) && Number(value) > 0 ? Number(value) : fallback);

function page(rows, query) {
  const number = positive(query.page, 1);
  const size = positive(query.pageSize, 20);
  return { rows: rows.slice((number - 1) * size, number * size), page: number, pageSize: size, total: rows.length };
}

const ORDER_FILTERS = ['type', 'relation', 'status'];

function listOrders({ data, query }) {
  let rows = data.orders.filter((o) => ORDER_FILTERS.every((key) => query[key] === undefined || o[key] === query[key]));
  if (query.keyword) rows = rows.filter((o) => o.title.includes(query.keyword));
  const { rows: list, ...rest } = page(rows, query);
  return ok({ list: shaped(list), ...rest });
}

const ORDER_ACTIONS = { accept: ['pending', 'accepted'], cancel: [null, 'cancelled'], complete: ['accepted', 'completed'] };

function orderById({ req, url, data, body }) {
  const [id, action, ...extra] = pathParts(url.pathname, '/api/v3/orders/');
  const order = data.orders.find((o) => sameId(o.id, id));
  if (order === undefined || extra.length > 0) return fail(404, '订单不存在');
  if (req.method === 'GET' && action === undefined) return ok(order);
  if (req.method === 'GET' && action === 'assignable-providers') {
    return ok({
      items: [{ userId: 'p-1', name: '跑腿小刘' }, { userId: 'p-2', name: '配送小陈' }],
      // The pop-up card's assign dialog reads this list.
      providers: [
        { userId: 101, displayName: '跑腿小刘', businessType: '跑腿', phone: '13900000101' },
        { userId: 102, displayName: '配送小陈', businessType: '配送', phone: '13900000102' },
      ],
    });
  }
  if (req.method === 'POST' && action === 'assign') {
    const { providerUserId } = jsonObject(body) ?? {};
    if (!providerUserId) return fail(400, '请选择服务人员');
    order.providerUserId = providerUserId;
    return ok(order);
  }
  const rule = req.method === 'POST' ? ORDER_ACTIONS[action] : undefined;
  if (rule === undefined) return fail(404, 'not found');
  const [from, to] = rule;
  if (from !== null && order.status !== from) return fail(409, '订单状态不允许该操作');
  order.status = to;
  return ok(order);
}

function listMessages({ data, query }) {
  let rows = data.messages;
  if (query.isRead === 'true' || query.isRead === 'false') rows = rows.filter((m) => m.isRead === (query.isRead === 'true'));
  const { rows: items, page: number, pageSize, total } = page(rows, query);
  return ok({ items: shaped(items), totalCount: total, page: number, pageSize });
}

function messageById({ url, data }) {
  const [id, action, ...extra] = pathParts(url.pathname, '/api/v3/messages/');
  const message = data.messages.find((m) => sameId(m.id, id));
  if (message === undefined || action !== 'read' || extra.length > 0) return fail(404, '消息不存在');
  message.isRead = true;
  return ok(true);
}

function conversationMessages({ data, query }) {
  const conversation = data.conversations.find((c) => sameId(c.id, query.conversationId));
  if (conversation === undefined) return fail(404, '会话不存在');
  conversation.unreadCount = 0;
  return ok({ items: (data.chat.get(conversation.id) ?? []).filter((m) => !m.revoked), conversation });
}

function sendChat({ user, data, body }) {
  const { conversationId, content } = jsonObject(body) ?? {};
  const conversation = data.conversations.find((c) => sameId(c.id, conversationId));
  if (conversation === undefined) return fail(404, '会话不存在');
  if (typeof content !== 'string' || content.trim() === '') return fail(400, '消息内容不能为空');
  const message = {
    id: newId(), conversationId: conversation.id, senderUserId: user.id, senderName: user.nickname, content,
    createdAt: new Date().toISOString(), readAt: null, revoked: false,
  };
  data.chat.get(conversation.id)?.push(message);
  const preview = content.startsWith('[image]') ? '[图片]' : content;
  Object.assign(conversation, { preview, updatedAt: message.createdAt, lastMessageId: message.id });
  return ok(message);
}

function revokeChat({ user, url, data }) {
  const [id, action, ...extra] = pathParts(url.pathname, '/api/v3/chat/messages/');
  const message = [...data.chat.values()].flat().find((m) => sameId(m.id, id));
  if (message === undefined || action !== 'revoke' || extra.length > 0) return fail(404, '消息不存在');
  if (message.senderUserId !== user.id) return fail(403, '只能撤回自己的消息');
  message.revoked = true;
  return ok(true);
}

export default [
  { method: 'GET', path: '/api/v3/orders', handler: authed(listOrders) },
  { method: 'GET', prefix: '/api/v3/orders/', handler: authed(orderById) },
  { method: 'POST', prefix: '/api/v3/orders/', handler: authed(orderById) },
  { method: 'GET', path: '/api/v3/messages', handler: authed(listMessages) },
  { method: 'GET', path: '/api/v3/messages/unread-count', handler: authed(({ data }) => ok({ count: data.messages.filter((m) => !m.isRead).length })) },
  {
    method: 'POST',
    path: '/api/v3/messages/read-all',
    handler: authed(({ data }) => {
      for (const m of data.messages) m.isRead = true;
      return ok(true);
    }),
  },
  { method: 'POST', prefix: '/api/v3/messages/', handler: authed(messageById) },
  { method: 'GET', path: '/api/v3/chat/conversations', handler: authed(({ data }) => ok({ items: shaped(data.conversations) })) },
  { method: 'GET', path: '/api/v3/chat/messages', handler: authed(conversationMessages) },
  { method: 'POST', path: '/api/v3/chat/messages', handler: authed(sendChat) },
  { method: 'POST', prefix: '/api/v3/chat/messages/', handler: authed(revokeChat) },
];
