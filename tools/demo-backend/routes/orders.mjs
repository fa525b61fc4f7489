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

export function page(rows, query) {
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

// action -> [the statuses it may start from, the status it leads to, the time it stamps]
const ORDER_ACTIONS = {
  accept: [['pending'], 'accepted', 'acceptedAt'],
  complete: [['accepted'], 'completed', 'completedAt'],
  cancel: [['pending', 'accepted', 'paid'], 'cancelled', 'cancelledAt'],
};
const may = (order, action) => ORDER_ACTIONS[action][0].includes(order.status);

const DISPLAY_STATUS = {
  pending: '待接单', accepted: '已接单', completed: '已完成', cancelled: '已取消', refunded: '已退款',
  paid: '待采购', purchasing: '采购中', purchased: '待取货',
};
const OFFER_TYPE = { proxy_purchase: 'goods', consignment: 'goods', service_order: 'service' };
const DELIVERY_STATUS = { pending: '待发货', paid: '待采购', purchasing: '采购中', purchased: '待取货', accepted: '配送中', completed: '已送达', cancelled: '已关闭', refunded: '已关闭' };

/** The order number a seeded or pushed order shows: its day and its id. */
export function orderNoOf(order) {
  return `QM${String(order.createdAt).slice(0, 10).replace(/-/g, '')}${order.id}`;
}

const later = (time, minutes) => new Date(Date.parse(time) + minutes * 60_000).toISOString();

// One order as the detail page reads it. Service orders are paid after the visit, so a
// pending one has paid nothing yet; its seller is the service business, not the station.
function orderDetail(order, user, req) {
  const offerType = OFFER_TYPE[order.type] ?? order.type;
  const service = order.type === 'service_order';
  const unpaid = service && order.status === 'pending';
  const item = {
    offerId: order.id * 10 + 1,
    imageUrl: service ? null : `http://${req.headers.host}/demo-images/offer-${order.id}.svg`,
    title: order.offerName, offerType, quantity: 1, unitPrice: order.amount, price: order.amount,
  };
  return {
    ...order,
    orderNo: orderNoOf(order),
    displayStatus: DISPLAY_STATUS[order.status] ?? order.status,
    permissions: user.roles.includes('station_master')
      ? { canAccept: may(order, 'accept'), canMerchantComplete: may(order, 'complete'), canCancel: may(order, 'cancel') }
      : {},
    offerType,
    paidAmount: unpaid ? 0 : order.amount,
    sellerName: service ? null : user.stationName,
    businessName: service ? '东湖家政服务部' : null,
    paidAt: unpaid ? null : later(order.createdAt, 2),
    acceptedAt: order.acceptedAt ?? (['accepted', 'completed'].includes(order.status) ? later(order.createdAt, 10) : null),
    completedAt: order.completedAt ?? (order.status === 'completed' ? later(order.createdAt, 50) : null),
    ...(service ? {} : { fulfillment: { deliveryMode: '送货上门', displayStatus: DELIVERY_STATUS[order.status] ?? '-' } }),
    items: [item],
  };
}

function orderById({ req, url, data, body, user }) {
  const [id, action, ...extra] = pathParts(url.pathname, '/api/v3/orders/');
  const rule = req.method === 'POST' && Object.hasOwn(ORDER_ACTIONS, action) ? ORDER_ACTIONS[action] : undefined;
  if (rule !== undefined && !user.roles.includes('station_master')) return fail(403, '无权操作该订单');
  const order = data.orders.find((o) => sameId(o.id, id));
  if (order === undefined || extra.length > 0) return fail(404, '订单不存在');
  if (req.method === 'GET' && action === undefined) return ok(orderDetail(order, user, req));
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
  if (rule === undefined) return fail(404, 'not found');
  const [from, to, stamp] = rule;
  if (!from.includes(order.status)) return fail(409, '订单状态不允许该操作');
  order.status = to;
  order[stamp] = new Date().toISOString();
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
