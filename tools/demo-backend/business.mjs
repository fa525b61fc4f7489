// Seeded business data per user: orders, inbox messages and conversations.
// Everything seeded is an hour old, so a client's polling fallback marks it
// seen without announcing it; what a test pushes is new.
import { USERS, businessOf, userOfRequest } from './state.mjs';
import { UNAUTHORIZED } from './routes/reply.mjs';

const HOUR_MS = 3_600_000;
let nextId = 5000;

export const newId = () => ++nextId;

function seed(user) {
  const at = new Date(Date.now() - HOUR_MS).toISOString();
  if (!user.roles.includes('station_master')) return { orders: [], messages: [], conversations: [], chat: new Map() };
  return {
    orders: [
      { id: 1001, title: '鲜牛奶 2 箱', offerName: '鲜牛奶', type: 'proxy_purchase', status: 'pending', relation: 'seller', targetKind: 'order', sceneKey: 'seller_new_order', amount: 36.5, buyerName: '李阿姨', buyerPhone: '13800000011', sellerPhone: '13800000001', createdAt: at },
      { id: 1002, title: '家政保洁 2 小时', offerName: '家政保洁', type: 'service_order', status: 'accepted', relation: 'seller', targetKind: 'order', sceneKey: 'seller_new_order', amount: 120, buyerName: '王先生', createdAt: at },
      { id: 1003, title: '二手自行车核验', offerName: '二手自行车', type: 'consignment', status: 'completed', relation: 'seller', targetKind: 'order', sceneKey: 'seller_new_order', amount: 0, buyerName: '赵女士', createdAt: at },
    ],
    messages: [
      { id: 2001, type: 'system', title: '欢迎使用', content: '站点已开通', targetKind: null, targetId: null, sceneKey: 'system_welcome', createdAt: at, isRead: false },
      { id: 2002, type: 'income', title: '收入到账', content: '¥36.50', targetKind: 'order', targetId: 1003, sceneKey: 'station_ledger_income', createdAt: at, isRead: true },
    ],
    conversations: [
      { id: 3001, title: '李阿姨', preview: '牛奶什么时候到？', unreadCount: 1, updatedAt: at, lastMessageId: 4001 },
    ],
    chat: new Map([[3001, [{ id: 4001, conversationId: 3001, senderName: '李阿姨', content: '牛奶什么时候到？', createdAt: at, revoked: false }]]]),
  };
}

/** The business data of a user given by phone (default: the station master). */
export function businessOfPhone(phone = USERS[0].phone) {
  const user = USERS.find((u) => u.phone === phone);
  return user ? { user, data: businessOf(user, seed) } : null;
}

/** Wraps a handler so that it runs only with a valid bearer token, with the user's data. */
export function authed(handler) {
  return (ctx) => {
    const user = userOfRequest(ctx.req);
    if (user === null) return UNAUTHORIZED;
    return handler({ ...ctx, user, data: businessOf(user, seed) });
  };
}

/** The id segment after prefix, decoded, and what follows it: "/api/v3/orders/7/accept" -> ["7", "accept"]. */
export function pathParts(path, prefix) {
  return path.slice(prefix.length).split('/').map((p) => decodeURIComponent(p));
}

export const sameId = (a, b) => String(a) === String(b);
