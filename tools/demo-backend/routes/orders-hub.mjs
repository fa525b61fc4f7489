// The station's to-do hub: entrust orders with their ingredient audits and re-checks,
// the station's service orders, and the idle goods waiting for the station's check.
// Only a station master reaches them, and only for the own station.
import { authed, pathParts, sameId } from '../business.mjs';
import { auditFigures } from '../hub-seed.mjs';
import { upload } from '../state.mjs';
import { orderNoOf, page } from './orders.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const FORBIDDEN = fail(403, '无权访问站点待办');

/** A station master's handler; a list that names a station must name the user's own. */
const stationOnly = (handler) =>
  authed((ctx) => {
    if (!ctx.user.roles.includes('station_master')) return FORBIDDEN;
    if (ctx.query.stationId !== undefined && !sameId(ctx.query.stationId, ctx.user.stationId)) return FORBIDDEN;
    return handler(ctx);
  });

const round = (n) => Math.round(n * 100) / 100;
const total = (items, field) => round(items.reduce((n, item) => n + (item[field] ?? 0), 0));

function entrustRow(e) {
  const product = total(e.items, 'estimatedProductPrice');
  const service = total(e.items, 'estimatedServiceFee');
  return {
    id: e.id, orderId: e.orderId, orderNo: e.orderNo, title: e.title, status: e.status, buyerName: e.buyerName,
    totalEstimatedProduct: product, totalEstimatedService: service, totalPaid: round(product + service), createdAt: e.createdAt,
  };
}

// The detail names its amounts the way the order's shape says: current fields, the older
// totals, only the estimated total, or nothing paid yet beside the items' own prices.
function entrustDetail(e) {
  const product = total(e.items, 'estimatedProductPrice');
  const service = total(e.items, 'estimatedServiceFee');
  const amounts = {
    direct: { estimatedProductPrice: product, serviceFee: service, paidAmount: round(product + service), totalEstimated: round(product + service) },
    totals: { totalEstimatedProduct: product, totalEstimatedService: service, totalPaid: round(product + service) },
    estimated: { totalEstimated: round(product + service), totalPaid: round(product + service) },
    items: { totalEstimatedProduct: product, totalEstimatedService: service },
  }[e.shape];
  const items = e.items.map(({ itemTitle, ...item }) => {
    const named = e.shape === 'direct' ? { title: itemTitle } : { itemTitle };
    const unit = e.shape === 'totals' ? {} : { unitPrice: round(item.estimatedProductPrice / item.quantity) };
    return { ...item, ...named, ...unit };
  });
  return {
    id: e.id, orderId: e.orderId, orderNo: e.orderNo, title: e.title, status: e.status, displayStatus: e.displayStatus,
    buyerName: e.buyerName, buyerPhone: e.buyerPhone, createdAt: e.createdAt, completedAt: e.completedAt, ...amounts, items,
  };
}

function listEntrust({ data, query }) {
  const rows = data.entrust.filter((e) => query.status === undefined || e.status === query.status);
  const { rows: items, ...rest } = page(rows, query);
  return ok({ items: items.map(entrustRow), ...rest });
}

// /api/v3/entrust-orders/{id} and /ingredient-audits; the id is the order's id where it has one.
function entrustById({ url, data }) {
  const [id, what, ...extra] = pathParts(url.pathname, '/api/v3/entrust-orders/');
  const found = data.entrust.find((e) => (e.orderId !== undefined && sameId(e.orderId, id)) || sameId(e.id, id));
  if (found === undefined || extra.length > 0) return fail(404, '委托单不存在');
  if (what === undefined) return ok(entrustDetail(found));
  if (what === 'ingredient-audits') {
    return ok({ items: data.audits.filter((a) => a.entrustId === found.id).map(({ entrustId: _entrustId, ...audit }) => audit) });
  }
  return fail(404, 'not found');
}

const SHANGHAI = new Intl.DateTimeFormat('sv-SE', {
  timeZone: 'Asia/Shanghai', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit',
});

const IMPROVED = { violation: 'warning', warning: 'compliant' };
const FIRST_READING = [
  { name: '生牛乳', status: 'compliant' },
  { name: '白砂糖', status: 'warning', detail: '添加糖含量较高' },
  { name: '食品添加剂（果胶）', status: 'compliant' },
];

// A new photo of the ingredient list: the first flagged ingredient reads one step better;
// an offer without a result gets its first reading.
function recheck({ url, body, data }) {
  const [offerId, what, ...extra] = pathParts(url.pathname, '/api/v3/proxy-purchase/');
  if (what !== 'recheck-ingredient' || extra.length > 0) return fail(404, 'not found');
  const audit = data.audits.find((a) => sameId(a.offerId, offerId));
  if (audit === undefined) return fail(404, '商品不存在');
  const { imageUrl } = jsonObject(body) ?? {};
  let photo = null;
  try {
    photo = typeof imageUrl === 'string' ? upload(new URL(imageUrl, 'http://backend.invalid').pathname) : null;
  } catch {
    photo = null;
  }
  if (photo === null) return fail(400, '请先上传配料表照片');

  const changes = [];
  let ingredients;
  if (audit.card === undefined) {
    ingredients = FIRST_READING.map((x) => ({ ...x }));
  } else {
    ingredients = audit.card.ingredients.map((x) => ({ ...x }));
    const flagged = ingredients.find((x) => x.status in IMPROVED);
    if (flagged !== undefined) {
      changes.push({ name: flagged.name, from: flagged.status, to: IMPROVED[flagged.status] });
      flagged.status = IMPROVED[flagged.status];
    }
  }
  const figures = auditFigures(ingredients);
  const diffSummary =
    audit.card === undefined ? `首次识别配料 ${ingredients.length} 项` : changes.length > 0 ? '复核后 1 项配料风险下降' : '复核结果无变化';
  Object.assign(audit, figures, {
    card: { ingredients, summary: { total: ingredients.length, text: figures.status === 1 ? '配料均在常见食品添加范围内。' : '部分配料需留意，请核对实物包装。' } },
    recheck: { diffSummary, recheckedAt: SHANGHAI.format(new Date()), diffJson: { changes } },
  });
  return ok({ offerId: audit.offerId, status: audit.status });
}

// Service orders as the hub lists them; the filter keys are the hub's own.
const SERVICE_STATUS = {
  pending: ['pending', '待接单'],
  accepted: ['active', '服务中'],
  completed: ['completed', '已完成'],
  cancelled: [null, '已取消'],
  refunded: [null, '已退款'],
};
const SERVICE_TYPE = { 家政保洁: '家政服务', 空调清洗: '家电清洗', 上门维修: '维修服务', 家电维修: '维修服务', 开锁服务: '维修服务', 衣物干洗: '洗护服务' };

function serviceRow(o, user) {
  const [, displayStatus] = SERVICE_STATUS[o.status] ?? [null, ''];
  const row = { id: o.id, orderNo: orderNoOf(o), title: o.title, amount: o.amount, displayStatus, orderType: SERVICE_TYPE[o.offerName], sellerName: user.stationName, buyerName: o.buyerName, createdAt: o.createdAt };
  // Older rows carry only the display status.
  if (o.status !== 'completed') row.statusLabel = displayStatus;
  return row;
}

function listServiceOrders({ data, query, user }) {
  const rows = data.orders.filter((o) => o.type === 'service_order' && (query.status === undefined || SERVICE_STATUS[o.status]?.[0] === query.status));
  const { rows: items, ...rest } = page(rows, query);
  return ok({ items: items.map((o) => serviceRow(o, user)), ...rest });
}

const imageUrl = (req, name) => (name === '' ? '' : `http://${req.headers.host}/demo-images/${name}.svg`);

function listIdle({ req, data, query }) {
  const { rows, ...rest } = page(data.idle, query);
  return ok({ items: rows.map((item) => ({ ...item, images: item.images.map((name) => imageUrl(req, name)) })), ...rest });
}

/** Approves or rejects one idle item by its publication id (the item's id when it has none). */
const decideIdle = (status) => ({ data, body }) => {
  const { publicationId } = jsonObject(body) ?? {};
  if (!Number.isInteger(publicationId)) return fail(400, '缺少 publicationId');
  const at = data.idle.findIndex((item) => (item.publicationId ?? item.id) === publicationId);
  if (at < 0) return fail(409, '该闲物已处理或不存在');
  data.idle.splice(at, 1);
  return ok({ publicationId, status });
};

// Plain pictures for the seeded goods: a colour from the name, no text, nothing active.
function demoImage({ url }) {
  const match = /^\/demo-images\/([a-z0-9-]{1,40})\.svg$/.exec(url.pathname);
  if (match === null) return fail(404, 'not found');
  const hue = [...match[1]].reduce((n, c) => (n * 31 + c.charCodeAt(0)) % 360, 7);
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160" viewBox="0 0 160 160">` +
    `<rect width="160" height="160" fill="hsl(${hue},55%,78%)"/>` +
    `<circle cx="80" cy="70" r="34" fill="hsl(${hue},45%,55%)"/>` +
    `<rect x="30" y="116" width="100" height="14" rx="7" fill="hsl(${hue},45%,55%)"/></svg>`;
  return {
    status: 200,
    bytes: Buffer.from(svg),
    headers: { 'Content-Type': 'image/svg+xml', 'Content-Security-Policy': "default-src 'none'", 'X-Content-Type-Options': 'nosniff' },
  };
}

export default [
  { method: 'GET', path: '/api/v3/entrust-orders/manage', handler: stationOnly(listEntrust) },
  { method: 'GET', prefix: '/api/v3/entrust-orders/', handler: stationOnly(entrustById) },
  { method: 'POST', prefix: '/api/v3/proxy-purchase/', handler: stationOnly(recheck) },
  { method: 'GET', path: '/api/v3/station/orders', handler: stationOnly(listServiceOrders) },
  { method: 'GET', path: '/api/v3/station/idle/pending-verify', handler: stationOnly(listIdle) },
  { method: 'POST', path: '/api/v3/station/idle/verify-and-list', handler: stationOnly(decideIdle('listed')) },
  { method: 'POST', path: '/api/v3/station/idle/reject', handler: stationOnly(decideIdle('rejected')) },
  { method: 'GET', prefix: '/demo-images/', handler: demoImage },
];
