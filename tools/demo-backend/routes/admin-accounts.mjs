// Endpoints of the admin-accounts pages: users, community access, platform orders with
// profit-split retry, settlement audits, the finance lists and the CSV export.
// Every one needs a platform administrator; other accounts get a 403.
import { pathParts } from '../business.mjs';
import { adminOnly } from '../admin-audit.mjs';
import { USERS, businessOf } from '../state.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

export { adminOnly };

/**
 * Platform-wide data kept beside the users' own, so /__test/reset forgets what a test
 * changed; keyed by a name that no user id can take.
 */
export function platformData(name, seed) {
  return businessOf({ id: `platform:${name}` }, seed);
}

const positiveInt = (text) => (/^[1-9]\d*$/.test(String(text ?? '')) ? Number(text) : null);

/** The query's page and page size (key sizeKey), or a 400 answer. */
function paging(query, sizeKey) {
  const page = query.page === undefined ? 1 : positiveInt(query.page);
  const size = query[sizeKey] === undefined ? 20 : positiveInt(query[sizeKey]);
  if (page === null || size === null || size > 100) return { error: fail(400, `page 和 ${sizeKey} 应为正整数`) };
  return { page, size };
}

function paged(rows, query, sizeKey) {
  const { page, size, error } = paging(query, sizeKey);
  if (error) return error;
  return ok({ items: rows.slice((page - 1) * size, page * size), total: rows.length });
}

const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** startDate / endDate of the query, or a 400 answer. */
function dateRange(query) {
  for (const key of ['startDate', 'endDate']) {
    if (query[key] !== undefined && !DATE.test(query[key])) return { error: fail(400, `${key} 应为 YYYY-MM-DD`) };
  }
  return { start: query.startDate, end: query.endDate };
}

const inRange = (time, { start, end }) => {
  const day = time.slice(0, 10);
  return (start === undefined || day >= start) && (end === undefined || day <= end);
};

// The four demo accounts first, then enough residents and staff to page through.
const NICKNAMES = ['陈晓明', '林小雨', '黄大海', '周美玲', '吴建国', '郑丽华', '孙志强', '朱文静', '胡海涛', '高雪梅'];
const ROLE_SETS = [['resident'], ['resident', 'partner'], ['merchant_staff'], [], ['tester'], undefined];
const STATUSES = ['正常', '正常', '正常', '冻结', '待激活', ''];
const COMMUNITY_NAMES = ['东湖花园', '湖畔小区', '滨江一号', undefined];

function seedUsers() {
  const demo = USERS.map((u, i) => ({
    id: i + 1,
    phone: u.phone,
    nickname: u.nickname,
    roleKeys: u.roles,
    communityName: i === 1 ? '东湖花园' : undefined,
    displayStatus: '正常',
    createdAt: `2026-01-0${i + 1} 09:00:00`,
    lastLoginAt: '2026-12-14 08:30:00',
  }));
  const others = Array.from({ length: 41 }, (_, k) => {
    const id = demo.length + k + 1;
    const day = String((k % 28) + 1).padStart(2, '0');
    return {
      id,
      phone: `1390000${String(id).padStart(4, '0')}`,
      nickname: `${NICKNAMES[k % NICKNAMES.length]}${Math.floor(k / NICKNAMES.length) || ''}`,
      roleKeys: ROLE_SETS[k % ROLE_SETS.length],
      communityName: COMMUNITY_NAMES[k % COMMUNITY_NAMES.length],
      displayStatus: STATUSES[k % STATUSES.length],
      createdAt: `2026-${String((k % 11) + 1).padStart(2, '0')}-${day} 10:${String(k % 60).padStart(2, '0')}:00`,
      lastLoginAt: k % 3 === 0 ? undefined : `2026-12-${day} 20:15:00`,
    };
  });
  return [...demo, ...others];
}

const COMMUNITIES = [
  { id: 1, name: '东湖花园', province: '湖北省', city: '武汉市', district: '武昌区', accessMode: 'grid', accessStatus: 'active', memberCount: 820 },
  { id: 2, name: '湖畔小区', province: '湖北省', city: '武汉市', district: '洪山区', accessMode: 'radius', accessStatus: 'pending', memberCount: 560 },
  { id: 3, name: '滨江一号', province: '广东省', city: '深圳市', district: '南山区', accessMode: 'manual', accessStatus: 'active', memberCount: 1200 },
  { id: 4, name: '翠竹苑', province: '广东省', city: '深圳市', district: '福田区', accessMode: 'gated', accessStatus: 'inactive', memberCount: 0 },
  { id: 5, name: '老城新村', province: '湖北省', city: '武汉市', district: '江汉区', accessMode: 'auto', accessStatus: 'archived', memberCount: 75 },
  { id: 6, name: '阳光里', province: '广东省', city: '深圳市', district: '宝安区', accessMode: 'beta', accessStatus: 'active', memberCount: 310 },
];

// [title, amount in fen, status, splitStatus, unsettled fen]
const ORDER_SEEDS = [
  ['鲜牛奶 2 箱', 3650, 'paid', 'pending', 3650],
  ['家政保洁 2 小时', 12000, 'completed', 'completed', 0],
  ['空调清洗 1 台', 8000, 'completed', 'failed', 8000],
  ['东北大米 10 斤', 3990, 'paid', 'pending', 3990],
  ['二手婴儿车寄卖', 15000, 'completed', 'failed', 15000],
  ['厨房水管维修', 6000, 'cancelled', '', 0],
  ['新鲜蔬菜套餐', 2880, 'completed', 'completed', 0],
  ['桶装水 3 桶', 4500, 'paid', 'pending', 4500],
  ['宠物上门喂养 3 天', 9000, 'completed', 'failed', 9000],
  ['时令水果礼盒', 8800, 'completed', 'completed', 0],
  ['开锁换锁芯', 15000, 'completed', 'completed', 0],
  ['老人陪诊半天', 16000, 'paid', 'pending', 16000],
];
const DISPLAY_STATUS = { paid: '已支付', completed: '已完成', cancelled: '已取消' };

function seedOrders() {
  // Two and a half pages: the seeds twice over, then the first half once more.
  const seeds = [...ORDER_SEEDS, ...ORDER_SEEDS, ...ORDER_SEEDS.slice(0, 6)];
  return seeds.map(([title, amount, status, splitStatus, unsettledAmount], i) => ({
    id: 7001 + i,
    orderNo: `QM20261201${String(7001 + i).padStart(6, '0')}`,
    title,
    amount: amount + (i >= ORDER_SEEDS.length ? 5 : 0),
    status,
    displayStatus: DISPLAY_STATUS[status],
    splitStatus,
    unsettledAmount,
    createdAt: `2026-12-${String((i % 14) + 1).padStart(2, '0')} ${String(8 + (i % 12)).padStart(2, '0')}:20:00`,
  }));
}

const SUPPLIERS = ['鲜丰农场', '洁净家政', '快修师傅', '果然好'];
const PRODUCTS = ['生鲜代买', '家政服务', '上门维修', '水果礼盒'];
const SLIP_STATUSES = ['pending', 'pending', 'approved', 'rejected', 'processing', 'paid', 'pending'];

function seedSlips() {
  return Array.from({ length: 26 }, (_, i) => {
    const amount = 50000 + i * 1234;
    return {
      id: 9001 + i,
      settlementNo: `JS2026${String(9001 + i).padStart(8, '0')}`,
      supplierName: SUPPLIERS[i % SUPPLIERS.length],
      amount,
      // A slip still being worked out has no settlement or actual amount yet.
      settlementAmount: i % 5 === 4 ? undefined : amount - 500,
      actualAmount: i % 3 === 2 ? undefined : amount - 505,
      status: SLIP_STATUSES[i % SLIP_STATUSES.length],
      productName: PRODUCTS[i % PRODUCTS.length],
      createdAt: `2026-11-${String((i % 28) + 1).padStart(2, '0')} 14:00:00`,
    };
  });
}

const ANNUAL_FEE_ORDERS = [
  { id: 1, orderNo: 'NF2026010500001', regionNameSnapshot: '城东运营区', stationId: 101, annualFeeAmount: 980000, status: 'active', purchasedAt: '2026-01-05 10:00:00', expiresAt: '2027-01-05 10:00:00' },
  { id: 2, orderNo: 'NF2026031200002', regionNameSnapshot: '城西运营区', stationId: 102, annualFeeAmount: 980000, status: 'paid', purchasedAt: '2026-03-12 15:30:00', expiresAt: '2027-03-12 15:30:00' },
  { id: 3, orderNo: 'NF2026060100003', regionNameSnapshot: '滨江运营区', stationId: 103, annualFeeAmount: 490000, status: 'pending', purchasedAt: '2026-06-01 09:10:00', expiresAt: '2027-06-01 09:10:00' },
  { id: 4, orderNo: 'NF2025070800004', regionNameSnapshot: '城东运营区', stationId: 104, annualFeeAmount: 980000, status: 'expired', purchasedAt: '2025-07-08 11:45:00', expiresAt: '2026-07-08 11:45:00' },
  { id: 5, orderNo: 'NF2026091900005', regionNameSnapshot: '南湖运营区', stationId: 105, status: 'cancelled', purchasedAt: '2026-09-19 16:20:00', expiresAt: '2027-09-19 16:20:00' },
  { id: 6, orderNo: 'NF2026112800006', regionNameSnapshot: '城西运营区', stationId: 106, annualFeeAmount: 5, status: 'renewing', purchasedAt: '2026-11-28 08:05:00', expiresAt: '2027-11-28 08:05:00' },
];

const PENDING_STATIONS = [
  { id: 101, stationName: '东湖一号站', contactName: '张站长', wechatSubMchId: '1900000101', relationType: 'SubMch', pendingDays: 3, onboardingActivatedAt: '2026-12-12 09:00:00' },
  { id: 102, stationName: '湖畔二号站', contactName: '钱站长', wechatSubMchId: '1900000102', relationType: 'Direct', pendingDays: 7, onboardingActivatedAt: '2026-12-08 10:30:00' },
  { id: 103, stationName: '滨江三号站', contactName: '孙站长', wechatSubMchId: '1900000103', relationType: 'PARTNER', pendingDays: 8, onboardingActivatedAt: '2026-12-07 14:00:00' },
  { id: 104, stationName: '南湖四号站', contactName: '李站长', wechatSubMchId: '1900000104', relationType: 'SERVICE_PROVIDER', pendingDays: 21, onboardingActivatedAt: '2026-11-24 16:45:00' },
  { id: 105, stationName: '光谷五号站', contactName: '周站长', wechatSubMchId: '1900000105', relationType: 'Mixed', pendingDays: 0, onboardingActivatedAt: '2026-12-15 08:00:00' },
];

const seed = () => ({
  users: seedUsers(),
  communities: structuredClone(COMMUNITIES),
  orders: seedOrders(),
  slips: seedSlips(),
  annualFeeOrders: structuredClone(ANNUAL_FEE_ORDERS),
  pendingStations: structuredClone(PENDING_STATIONS),
});

const accounts = () => platformData('admin-accounts', seed);

/** A user row by its integer id, or null (the region pages assign operators from these). */
export function adminUserById(id) {
  return accounts().users.find((u) => u.id === id) ?? null;
}

const publicOrder = ({ status: _status, ...row }) => row;

function listUsers({ query }) {
  const phone = typeof query.phone === 'string' ? query.phone : '';
  const rows = accounts().users.filter((u) => u.phone.includes(phone));
  return paged(rows, query, 'limit');
}

function listOrders({ query }) {
  const rows = accounts().orders.filter(
    (o) => (query.status === undefined || o.status === query.status) && (query.splitStatus === undefined || o.splitStatus === query.splitStatus),
  );
  const answer = paged(rows, query, 'pageSize');
  if (answer.status === 200) answer.json.data.items = answer.json.data.items.map(publicOrder);
  return answer;
}

function retrySplit({ url }) {
  const [id, action, ...extra] = pathParts(url.pathname, '/api/v3/admin/orders/');
  const order = accounts().orders.find((o) => o.id === positiveInt(id));
  if (order === undefined || action !== 'retry-split' || extra.length > 0) return fail(404, '订单不存在');
  if (order.splitStatus !== 'failed') return fail(409, '只有分账失败的订单可以重试');
  order.splitStatus = 'pending';
  return ok({ id: order.id, splitStatus: order.splitStatus });
}

function listSlips({ query }) {
  const rows = accounts().slips.filter((s) => query.status === undefined || s.status === query.status);
  return paged(rows, query, 'pageSize');
}

const DECISIONS = ['approved', 'rejected'];

function decideSlip({ url, body }) {
  const [id, action, ...extra] = pathParts(url.pathname, '/api/v3/admin/settlement-slips/');
  const slip = accounts().slips.find((s) => s.id === positiveInt(id));
  if (slip === undefined || action !== 'decision' || extra.length > 0) return fail(404, '结算单不存在');
  const fields = jsonObject(body);
  if (fields === null || !DECISIONS.includes(fields.status)) return fail(400, 'status 应为 approved 或 rejected');
  if (fields.decisionNote !== undefined && typeof fields.decisionNote !== 'string') return fail(400, 'decisionNote 应为文本');
  if (slip.status !== 'pending') return fail(409, '该结算单已审核');
  slip.status = fields.status;
  if (fields.decisionNote !== undefined) slip.decisionNote = fields.decisionNote;
  return ok({ id: slip.id, status: slip.status });
}

function listAnnualFeeOrders({ query }) {
  const range = dateRange(query);
  if (range.error) return range.error;
  return ok({ items: accounts().annualFeeOrders.filter((o) => inRange(o.purchasedAt, range)) });
}

// A text field of a CSV line: quoted when it holds a separator, a quote or a line break.
const csvField = (value) => {
  const text = value === undefined || value === null ? '' : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
};
const yuan = (fen) => (typeof fen === 'number' ? (fen / 100).toFixed(2) : '');

const EXPORTS = {
  orders: {
    header: ['订单号', '标题', '金额(元)', '状态', '分账状态', '未结算金额(元)', '创建时间'],
    rows: (data) => data.orders,
    time: (o) => o.createdAt,
    line: (o) => [o.orderNo, o.title, yuan(o.amount), o.displayStatus, o.splitStatus, yuan(o.unsettledAmount), o.createdAt],
  },
  settlements: {
    header: ['结算单号', '供应商', '金额(元)', '结算金额(元)', '实际金额(元)', '状态', '产品', '创建时间'],
    rows: (data) => data.slips,
    time: (s) => s.createdAt,
    line: (s) => [s.settlementNo, s.supplierName, yuan(s.amount), yuan(s.settlementAmount), yuan(s.actualAmount), s.status, s.productName, s.createdAt],
  },
  annual: {
    header: ['订单号', '区域', '站点 ID', '年费金额(元)', '状态', '购买时间', '到期时间'],
    rows: (data) => data.annualFeeOrders,
    time: (o) => o.purchasedAt,
    line: (o) => [o.orderNo, o.regionNameSnapshot, o.stationId, yuan(o.annualFeeAmount), o.status, o.purchasedAt, o.expiresAt],
  },
};

/** The export's CSV as bytes: a UTF-8 byte-order mark (so spreadsheets read the Chinese right), CRLF lines. */
export function financeCsv(type, range, data = accounts()) {
  const spec = EXPORTS[type];
  const lines = [spec.header, ...spec.rows(data).filter((r) => inRange(spec.time(r), range)).map(spec.line)];
  return Buffer.from(`\uFEFF${lines.map((fields) => fields.map(csvField).join(',')).join('\r\n')}\r\n`, 'utf8');
}

function exportFinance({ query }) {
  if (!Object.hasOwn(EXPORTS, query.type ?? '')) return fail(400, 'type 应为 orders、settlements 或 annual');
  const range = dateRange(query);
  if (range.error) return range.error;
  return { status: 200, headers: { 'Content-Type': 'text/csv; charset=utf-8' }, bytes: financeCsv(query.type, range) };
}

export default [
  { method: 'GET', path: '/api/v3/admin/user-list', handler: adminOnly(listUsers) },
  { method: 'GET', path: '/api/v3/admin/community-access', handler: adminOnly(() => ok({ communities: accounts().communities })) },
  { method: 'GET', path: '/api/v3/admin/orders', handler: adminOnly(listOrders) },
  { method: 'POST', prefix: '/api/v3/admin/orders/', handler: adminOnly(retrySplit) },
  { method: 'GET', path: '/api/v3/admin/settlement-audits', handler: adminOnly(listSlips) },
  { method: 'POST', prefix: '/api/v3/admin/settlement-slips/', handler: adminOnly(decideSlip) },
  { method: 'GET', path: '/api/v3/finance/annual-fee-orders', handler: adminOnly(listAnnualFeeOrders) },
  { method: 'GET', path: '/api/v3/admin/stations/pending-profit-sharing', handler: adminOnly(() => ok({ items: accounts().pendingStations })) },
  { method: 'GET', path: '/api/v3/finance/exports', handler: adminOnly(exportFinance) },
];
