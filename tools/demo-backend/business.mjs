// Seeded business data per user: orders, inbox messages and conversations.
// Everything seeded is at least an hour old, so a client's polling fallback
// marks it seen without announcing it; what a test pushes is new. There is
// enough of it to page through: more than one page of pending orders and
// several pages of inbox messages.
import { USERS, businessOf, userOfRequest } from './state.mjs';
import { UNAUTHORIZED } from './routes/reply.mjs';
import { seedAudits, seedEntrust, seedIdle } from './hub-seed.mjs';

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const STATION_PHONE = '13800000001';
let nextId = 5000;

export const newId = () => ++nextId;

// Newest first. [title, offer, type, amount, buyer, status]
const ORDERS = [
  ['鲜牛奶 2 箱', '鲜牛奶', 'proxy_purchase', 36.5, '李阿姨', 'pending'],
  ['家政保洁 2 小时', '家政保洁', 'service_order', 120, '王先生', 'pending'],
  ['有机鸡蛋 30 枚', '有机鸡蛋', 'proxy_purchase', 42, '陈奶奶', 'pending'],
  ['空调清洗 1 台', '空调清洗', 'service_order', 80, '刘女士', 'pending'],
  ['东北大米 10 斤', '东北大米', 'proxy_purchase', 39.9, '周大爷', 'pending'],
  ['二手婴儿车', '婴儿车', 'consignment', 150, '吴女士', 'pending'],
  ['厨房水管维修', '上门维修', 'service_order', 60, '郑先生', 'pending'],
  ['新鲜蔬菜套餐', '蔬菜套餐', 'proxy_purchase', 28.8, '孙阿姨', 'pending'],
  ['桶装水 3 桶', '桶装水', 'proxy_purchase', 45, '马先生', 'pending'],
  ['宠物上门喂养 3 天', '宠物喂养', 'service_order', 90, '黄小姐', 'pending'],
  ['二手实木书桌', '书桌', 'consignment', 80, '林先生', 'pending'],
  ['时令水果礼盒', '水果礼盒', 'proxy_purchase', 88, '何阿姨', 'pending'],
  ['衣物干洗 5 件', '衣物干洗', 'service_order', 75, '高女士', 'pending'],
  ['感冒药代买', '药品代买', 'proxy_purchase', 32, '罗大爷', 'pending'],
  ['旧冰箱寄卖', '冰箱', 'consignment', 200, '梁先生', 'pending'],
  ['开锁换锁芯', '开锁服务', 'service_order', 150, '宋女士', 'pending'],
  ['高筋面粉 5 斤', '面粉', 'proxy_purchase', 18, '谢奶奶', 'pending'],
  ['老人陪诊半天', '陪诊服务', 'service_order', 160, '韩先生', 'pending'],
  ['儿童自行车', '儿童自行车', 'consignment', 120, '唐女士', 'pending'],
  ['花生油 5 升', '食用油', 'proxy_purchase', 69.9, '冯阿姨', 'pending'],
  ['小件搬运', '搬运服务', 'service_order', 200, '董先生', 'pending'],
  ['抽纸整箱', '纸巾', 'proxy_purchase', 35, '曹女士', 'pending'],
  ['前腿猪肉 2 斤', '猪肉', 'proxy_purchase', 30, '许阿姨', 'paid'],
  ['酱油香醋组合', '调味品', 'proxy_purchase', 22.5, '邓先生', 'purchasing'],
  ['纯牛奶 1 箱', '纯牛奶', 'proxy_purchase', 58, '彭奶奶', 'purchased'],
  ['洗衣机维修', '家电维修', 'service_order', 100, '蒋先生', 'accepted'],
  ['二手自行车核验', '二手自行车', 'consignment', 0, '赵女士', 'completed'],
  ['家政保洁 3 小时', '家政保洁', 'service_order', 180, '沈女士', 'completed'],
  ['零食大礼包', '零食', 'proxy_purchase', 66, '田先生', 'cancelled'],
  ['上门理发', '上门理发', 'service_order', 40, '钱大爷', 'refunded'],
];

// Inbox texts by kind; an order's fields fill them in.
const MESSAGE_KINDS = [
  (o) => ({ type: 'new_order', title: '新订单提醒', content: `您有一个新订单「${o.title}」待接单`, sceneKey: 'seller_new_order', targetKind: 'order', targetId: o.id }),
  (o) => ({ type: 'order_status', title: '订单状态更新', content: `订单「${o.title}」买家已确认收货`, sceneKey: 'proxy_purchase_status', targetKind: 'order', targetId: o.id }),
  (o) => ({ type: 'income', title: '收入到账', content: `订单「${o.title}」收入 ¥${o.amount.toFixed(2)} 已入账`, sceneKey: 'station_ledger_income', targetKind: 'order', targetId: o.id }),
  () => ({ type: 'system', title: '系统公告', content: '平台将于本周日凌晨 2:00—4:00 进行系统维护', sceneKey: 'system_notice', targetKind: null, targetId: null }),
  (o) => ({ type: 'audit', title: '审核通过', content: `闲物「${o.offerName}」已通过审核并上架`, sceneKey: 'review_idle', targetKind: null, targetId: null }),
  () => ({ type: 'fee_change', title: '费率变更', content: '自下月 1 日起，代买服务费率调整为 5%', sceneKey: 'fee_rate_change', targetKind: null, targetId: null }),
  () => ({ type: 'notification', title: '社区公告', content: '东湖花园本周六上午开展垃圾分类宣传活动', sceneKey: 'community_notice', targetKind: null, targetId: null }),
];
const MESSAGE_COUNT = 64;

// Newest first. [buyer, order title, unread count, messages as [from buyer?, text]]
const CONVERSATIONS = [
  ['李阿姨', '鲜牛奶 2 箱', 1, [[true, '牛奶什么时候到？']]],
  ['王先生', '家政保洁 2 小时', 1, [[false, '阿姨明天上午 9 点到'], [true, '好的，麻烦带上拖把']]],
  ['陈奶奶', '有机鸡蛋 30 枚', 2, [[true, '鸡蛋能放门口吗？'], [true, '家里白天没人']]],
  ['刘女士', '空调清洗 1 台', 1, [[true, '师傅大概几点到？']]],
  ['周大爷', '东北大米 10 斤', 0, [[false, '大米已送到门卫室'], [true, '收到了，谢谢']]],
  ['吴女士', '二手婴儿车', 0, [[true, '婴儿车还在吗？'], [false, '在的，可以来站点看看']]],
  ['郑先生', '厨房水管维修', 1, [[false, '师傅已经修好了'], [true, '水管又有点漏，能再来看看吗']]],
  ['孙阿姨', '新鲜蔬菜套餐', 0, [[false, '今天青菜卖完了，换成菠菜可以吗？'], [true, '可以的']]],
  ['马先生', '桶装水 3 桶', 0, [[true, '水放楼下就行'], [false, '好的']]],
  ['黄小姐', '宠物上门喂养 3 天', 0, [[true, '猫粮在柜子第二层'], [false, '好的，喂完会拍照给您']]],
  ['林先生', '二手实木书桌', 0, [[false, '书桌已核验，明天上架']]],
  ['何阿姨', '时令水果礼盒', 1, [[true, '礼盒能帮忙写张贺卡吗？']]],
];

const ago = (now, ms) => new Date(now - ms).toISOString();

function seedOrders(now) {
  return ORDERS.map(([title, offerName, type, amount, buyerName, status], i) => ({
    id: 1000 + ORDERS.length - i,
    title, offerName, type, status, relation: 'seller', targetKind: 'order', sceneKey: 'seller_new_order', amount,
    buyerName, buyerPhone: `138000001${String(i + 10).padStart(2, '0')}`, sellerPhone: STATION_PHONE,
    createdAt: ago(now, HOUR_MS + i * 25 * MINUTE_MS),
  }));
}

function seedMessages(now, orders) {
  return Array.from({ length: MESSAGE_COUNT }, (_, i) => {
    const oldest = i === MESSAGE_COUNT - 1;
    const text = oldest
      ? { type: 'system', title: '欢迎使用', content: '站点已开通', sceneKey: 'system_welcome', targetKind: null, targetId: null }
      : MESSAGE_KINDS[i % MESSAGE_KINDS.length](orders[i % orders.length]);
    // The newest are unread, and a few older ones were never opened.
    const isRead = !(i < 15 || i % 11 === 0);
    return { id: 2000 + MESSAGE_COUNT - i, ...text, createdAt: ago(now, HOUR_MS + i * 45 * MINUTE_MS), isRead };
  });
}

function seedChat(now, orders, user) {
  let messageId = 4000;
  const chat = new Map();
  const conversations = CONVERSATIONS.map(([buyer, orderTitle, unreadCount, lines], i) => {
    const id = 3001 + i;
    const updatedAt = now - HOUR_MS - i * 40 * MINUTE_MS;
    const order = orders.find((o) => o.title === orderTitle);
    const buyerId = `buyer-${id}`;
    // The station's own messages were read by the buyer, except a last one the buyer has not answered.
    const messages = lines.map(([fromBuyer, content], k) => {
      const createdAt = ago(updatedAt, (lines.length - 1 - k) * 3 * MINUTE_MS);
      const read = !fromBuyer && k < lines.length - 1;
      return {
        id: ++messageId, conversationId: id, senderUserId: fromBuyer ? buyerId : user.id, senderName: fromBuyer ? buyer : user.nickname,
        content, createdAt, readAt: read ? createdAt : null, revoked: false,
      };
    });
    chat.set(id, messages);
    const last = messages[messages.length - 1];
    return {
      id, title: buyer, preview: last.content, unreadCount, updatedAt: last.createdAt, lastMessageId: last.id,
      targetKind: 'order', targetId: order?.id ?? null, originalContentTitle: orderTitle,
      counterpartyName: buyer, counterpartyPhone: order?.buyerPhone ?? null,
    };
  });
  return { conversations, chat };
}

function seed(user) {
  if (!user.roles.includes('station_master')) {
    return { orders: [], messages: [], conversations: [], chat: new Map(), entrust: [], audits: [], idle: [] };
  }
  const now = Date.now();
  const orders = seedOrders(now);
  const entrust = seedEntrust(now, orders);
  return {
    orders, messages: seedMessages(now, orders), ...seedChat(now, orders, user),
    entrust, audits: seedAudits(entrust), idle: seedIdle(now),
  };
}

/** The station's pending-work counters, counted from its orders and entrust orders. */
export function orderCounters(data) {
  const count = (test) => data.orders.filter(test).length;
  const entrust = (status) => data.entrust.filter((e) => e.status === status).length;
  const service = (status) => count((o) => o.type === 'service_order' && o.status === status);
  return {
    pendingCount: count((o) => o.relation === 'seller' && o.status === 'pending'),
    entrustPaidCount: entrust('paid'),
    entrustPurchasingCount: entrust('purchasing'),
    entrustPurchasedCount: entrust('purchased'),
    servicePendingCount: service('pending'),
    serviceActiveCount: service('accepted'),
    serviceCompletedCount: service('completed'),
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
