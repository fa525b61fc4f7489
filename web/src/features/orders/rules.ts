// The order pages' rules: route ids, labels, colours, list replies and the amount
// fallbacks of entrust orders. Pure, so each is checked as a table.
import { readAmount, readFilled, readFlag, readId, readList, readNumber, readRecord, readText, readTexts, type Fields } from '@/shared/read';
import { isRecord } from '@/shared/records';
import type {
  EntrustDetail,
  EntrustDetailReply,
  EntrustOrderRow,
  IdleVerifyItem,
  IngredientAudit,
  IngredientCard,
  IngredientRecheck,
  OrderDetail,
  ServiceOrderRow,
} from './types';

const numberOr = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/**
 * A route id as a positive integer in its plain decimal form; anything else is null,
 * so raw route text never reaches a request path.
 */
export function parseRouteId(raw: string | undefined): number | null {
  if (raw === undefined || !/^[1-9]\d*$/.test(raw)) return null;
  const id = Number(raw);
  return Number.isSafeInteger(id) ? id : null;
}

export function offerTypeLabel(type: string | null | undefined): string {
  if (type === 'goods') return '实物商品';
  if (type === 'service') return '服务项目';
  return type ? type : '商品';
}

/** The order's amount: what was paid, or the order amount while nothing (0) was paid. */
export function orderAmount(order: Pick<OrderDetail, 'paidAmount' | 'amount'>): number | null | undefined {
  return order.paidAmount !== null && order.paidAmount !== undefined && order.paidAmount !== 0
    ? order.paidAmount
    : order.amount;
}

/** The order's status tag in the card's title; the basic information's tag knows no red. */
export function orderStatusColor(displayStatus: string | undefined, withCancelled: boolean): string {
  if (displayStatus === '已完成') return 'green';
  if (withCancelled && displayStatus === '已取消') return 'red';
  return 'blue';
}

// Colour undefined: the tag's default look.
const ENTRUST_STATUS = new Map<string, { label: string; color?: string }>([
  ['paid', { label: '待采购', color: 'orange' }],
  ['purchasing', { label: '采购中', color: 'blue' }],
  ['purchased', { label: '待取货', color: 'purple' }],
  ['completed', { label: '已完成', color: 'green' }],
  ['cancelled', { label: '已取消' }],
  ['offline-settled', { label: '已结算', color: 'cyan' }],
]);

/** The filter's status keys, in the order the select offers them. */
export const ENTRUST_STATUS_KEYS = [...ENTRUST_STATUS.keys()];

export function entrustStatus(key: string | null | undefined): { label: string; color?: string } {
  return (key ? ENTRUST_STATUS.get(key) : undefined) ?? { label: '未知' };
}

const ENTRUST_DETAIL_COLORS = new Map<string, string>([
  ['待接单', 'blue'],
  ['已付款', 'orange'],
  ['已采购', 'cyan'],
  ['已到货', 'geekblue'],
  ['已取货', 'purple'],
  ['已完成', 'green'],
]);

/** The entrust detail's tag colour by its status text; undefined is the default look. */
export function entrustDetailColor(displayStatus: string | null | undefined): string | undefined {
  return displayStatus ? ENTRUST_DETAIL_COLORS.get(displayStatus) : undefined;
}

export function serviceStatusColor(displayStatus: string): string {
  if (displayStatus === '待接单') return 'orange';
  if (displayStatus === '已完成') return 'green';
  return 'blue';
}

// A row is opened by its id (`/orders/{id}`) and keyed by it: one without an id it can trust is
// left out. For the title, the status label and the type the empty text counts as missing too.
export function readServiceOrderRow(raw: Fields): ServiceOrderRow | undefined {
  const id = readId(raw.id);
  if (id === undefined) return undefined;
  return {
    id,
    orderNo: readText(raw.orderNo) ?? '',
    title: readFilled(raw.title) ?? '家政服务',
    amount: readNumber(raw.amount) ?? 0,
    displayStatus: readText(raw.displayStatus) ?? '',
    statusLabel: readFilled(raw.statusLabel) ?? readFilled(raw.displayStatus) ?? '未知',
    orderType: readFilled(raw.orderType) ?? '家政服务',
    sellerName: readText(raw.sellerName) ?? '',
    buyerName: readText(raw.buyerName) ?? '',
    createdAt: readText(raw.createdAt) ?? '',
  };
}

export interface ListPage<T> {
  rows: T[];
  total: number;
  page: number;
}

// A row is opened and acted on by its id: one without an id it can trust is left out.
function readEntrustRow(row: Fields): EntrustOrderRow | undefined {
  const id = readId(row.id);
  if (id === undefined) return undefined;
  return {
    id,
    orderId: readId(row.orderId),
    orderNo: readText(row.orderNo),
    title: readText(row.title),
    status: readText(row.status),
    buyerName: readText(row.buyerName),
    totalEstimatedProduct: readNumber(row.totalEstimatedProduct),
    totalEstimatedService: readNumber(row.totalEstimatedService),
    totalPaid: readNumber(row.totalPaid),
    createdAt: readText(row.createdAt),
  };
}

function readIdleItem(item: Fields): IdleVerifyItem | undefined {
  const id = readId(item.id);
  if (typeof id !== 'number') return undefined;
  const publicationId = readId(item.publicationId);
  return {
    id,
    publicationId: typeof publicationId === 'number' ? publicationId : undefined,
    title: readText(item.title),
    price: readNumber(item.price),
    priceLabel: readText(item.priceLabel),
    statusLabel: readText(item.statusLabel),
    description: readText(item.description),
    userName: readText(item.userName),
    createdAt: readText(item.createdAt),
    images: readTexts(item.images),
  };
}

export function entrustPage(reply: unknown, askedPage: number): ListPage<EntrustOrderRow> {
  const r = isRecord(reply) ? reply : {};
  return {
    rows: readList(Array.isArray(r.items) ? r.items : r.list, readEntrustRow),
    total: numberOr(r.total) ?? numberOr(r.totalCount) ?? 0,
    page: numberOr(r.page) ?? askedPage,
  };
}

export function servicePage(reply: unknown, askedPage: number): ListPage<ServiceOrderRow> {
  const r = isRecord(reply) ? reply : {};
  const inner = isRecord(r.data) ? r.data : {};
  return {
    rows: readList(Array.isArray(r.items) ? r.items : inner.items, readServiceOrderRow),
    total: numberOr(r.total) ?? numberOr(inner.total) ?? 0,
    page: numberOr(r.page) ?? askedPage,
  };
}

export function idlePage(reply: unknown): { items: IdleVerifyItem[]; total: number } {
  const r = isRecord(reply) ? reply : {};
  const inner = isRecord(r.data) ? r.data : {};
  return {
    items: readList(Array.isArray(r.items) ? r.items : inner.items, readIdleItem),
    total: numberOr(r.total) ?? numberOr(inner.total) ?? 0,
  };
}

export interface ServiceCounts {
  pending: number;
  active: number;
  completed: number;
}

export function serviceCounts(reply: unknown): ServiceCounts {
  const r = isRecord(reply) ? reply : {};
  const source = isRecord(r.data) ? r.data : r;
  return {
    pending: numberOr(source.servicePendingCount) ?? 0,
    active: numberOr(source.serviceActiveCount) ?? 0,
    completed: numberOr(source.serviceCompletedCount) ?? 0,
  };
}

/** The fee note of the idle tab: a plain number per item, or free. */
export function idleFeeText(fee: number): string {
  return fee > 0 ? `¥${fee}/件` : '免费';
}

/** The images worth showing: empty addresses are dropped. */
export function viewableImages(images: readonly unknown[] | null | undefined): string[] {
  return (images ?? []).filter((image): image is string => typeof image === 'string' && image !== '');
}

const given = <T>(value: T | null | undefined): value is T => value !== null && value !== undefined;

// A value read as a number; 0 and what is not a number count as absent.
const priced = (...values: unknown[]): number => {
  for (const value of values) {
    const n = Number(value);
    if (n) return n;
  }
  return 0;
};

/** The order's answer as it enters: a field of the wrong type is missing; null when it holds no order. */
export function readOrderDetail(reply: unknown): OrderDetail | null {
  const r = readRecord(reply);
  if (r === undefined) return null;
  const permissions = readRecord(r.permissions);
  const fulfillment = readRecord(r.fulfillment);
  return {
    orderNo: readText(r.orderNo),
    displayStatus: readText(r.displayStatus),
    permissions:
      permissions === undefined
        ? null
        : {
            canAccept: readFlag(permissions.canAccept),
            canMerchantComplete: readFlag(permissions.canMerchantComplete),
            canCancel: readFlag(permissions.canCancel),
          },
    offerType: readText(r.offerType),
    paidAmount: readNumber(r.paidAmount),
    amount: readNumber(r.amount),
    title: readText(r.title),
    offerName: readText(r.offerName),
    buyerName: readText(r.buyerName),
    buyerPhone: readText(r.buyerPhone),
    sellerName: readText(r.sellerName),
    businessName: readText(r.businessName),
    sellerPhone: readText(r.sellerPhone),
    createdAt: readText(r.createdAt),
    paidAt: readText(r.paidAt),
    acceptedAt: readText(r.acceptedAt),
    completedAt: readText(r.completedAt),
    fulfillment:
      fulfillment === undefined
        ? null
        : { deliveryMode: readText(fulfillment.deliveryMode), displayStatus: readText(fulfillment.displayStatus) },
    items: readList(r.items, (item) => ({
      offerId: readId(item.offerId),
      imageUrl: readText(item.imageUrl),
      title: readText(item.title),
      offerType: readText(item.offerType),
      quantity: readNumber(item.quantity),
      unitPrice: readNumber(item.unitPrice),
      price: readNumber(item.price),
    })),
  };
}

/**
 * The entrust order's answer as it enters: a field of the wrong type is missing, items that are
 * not a list are none. Null when the answer holds no order.
 */
export function readEntrustDetail(reply: unknown): EntrustDetailReply | null {
  const r = readRecord(reply);
  if (r === undefined) return null;
  return {
    orderNo: readText(r.orderNo),
    title: readText(r.title),
    status: readText(r.status),
    displayStatus: readText(r.displayStatus),
    buyerName: readText(r.buyerName),
    buyerPhone: readText(r.buyerPhone),
    estimatedProductPrice: readNumber(r.estimatedProductPrice),
    totalEstimatedProduct: readNumber(r.totalEstimatedProduct),
    serviceFee: readNumber(r.serviceFee),
    totalEstimatedService: readNumber(r.totalEstimatedService),
    paidAmount: readNumber(r.paidAmount),
    totalPaid: readNumber(r.totalPaid),
    totalEstimated: readNumber(r.totalEstimated),
    createdAt: readText(r.createdAt),
    completedAt: readText(r.completedAt),
    items: readList(r.items, (item) => ({
      title: readText(item.title),
      itemTitle: readText(item.itemTitle),
      quantity: readNumber(item.quantity),
      unitPrice: readNumber(item.unitPrice),
      actualProductPrice: readAmount(item.actualProductPrice),
      estimatedProductPrice: readAmount(item.estimatedProductPrice),
      actualServiceFee: readAmount(item.actualServiceFee),
      estimatedServiceFee: readAmount(item.estimatedServiceFee),
      purchased: readFlag(item.purchased),
    })),
  };
}

function readIngredientCard(value: unknown): IngredientCard | null {
  const card = readRecord(value);
  if (card === undefined) return null;
  const summary = readRecord(card.summary) ?? {};
  return {
    ingredients: readList(card.ingredients, (i) => ({
      name: readText(i.name),
      status: readText(i.status),
      detail: readText(i.detail),
    })),
    summary: { total: readNumber(summary.total), text: readText(summary.text) },
  };
}

function readRecheck(value: unknown): IngredientRecheck | null {
  const recheck = readRecord(value);
  if (recheck === undefined) return null;
  return {
    diffSummary: readText(recheck.diffSummary),
    recheckedAt: readText(recheck.recheckedAt),
    changes: readList(readRecord(recheck.diffJson)?.changes, (c) => ({
      from: readText(c.from),
      to: readText(c.to),
      name: readText(c.name),
    })),
  };
}

/**
 * The audits of an order's goods. An audit names its offer, which the re-check is sent for:
 * one without an offer id it can trust is left out. A status or figure of the wrong type is 0
 * (no result, none to note).
 */
export function readIngredientAudits(reply: unknown): IngredientAudit[] {
  return readList(readRecord(reply)?.items, (a) => {
    const offerId = readNumber(a.offerId);
    if (offerId === undefined || !Number.isSafeInteger(offerId)) return undefined;
    return {
      offerId,
      status: readNumber(a.status) ?? 0,
      riskHigh: readNumber(a.riskHigh) ?? 0,
      riskMedium: readNumber(a.riskMedium) ?? 0,
      allergen: readNumber(a.allergen) ?? 0,
      card: readIngredientCard(a.card),
      recheck: readRecheck(a.recheck),
    };
  });
}

/** The entrust order with its amounts and items filled from the older and derived fields. */
export function withEntrustFallbacks(reply: EntrustDetailReply): EntrustDetail {
  const order: EntrustDetail = { ...reply };
  order.estimatedProductPrice = given(reply.estimatedProductPrice)
    ? reply.estimatedProductPrice
    : given(reply.totalEstimatedProduct)
      ? reply.totalEstimatedProduct
      : undefined;
  order.serviceFee = given(reply.serviceFee) ? reply.serviceFee : given(reply.totalEstimatedService) ? reply.totalEstimatedService : undefined;
  order.paidAmount = given(reply.paidAmount) ? reply.paidAmount : given(reply.totalPaid) ? reply.totalPaid : undefined;

  const estimated = Number(reply.totalEstimated);
  if (!order.estimatedProductPrice && estimated > 0) order.estimatedProductPrice = reply.totalEstimated;
  if (!order.serviceFee && estimated > 0) {
    order.serviceFee = Math.max(0, estimated - (order.estimatedProductPrice ?? 0));
  }
  if (!order.paidAmount) {
    const sum = (reply.items ?? []).reduce(
      (n, item) =>
        n +
        priced(item.actualProductPrice, item.estimatedProductPrice) +
        priced(item.actualServiceFee, item.estimatedServiceFee),
      0,
    );
    if (sum > 0) order.paidAmount = sum;
  }
  if (Array.isArray(reply.items)) {
    order.items = reply.items.map((item) => ({
      ...item,
      title: item.title || item.itemTitle,
      unitPrice: given(item.unitPrice) ? item.unitPrice : (item.estimatedProductPrice as number | null | undefined),
      quantity: given(item.quantity) ? item.quantity : 1,
    }));
  }
  return order;
}

export const ingredientStatusText = (status: string | undefined): string =>
  status === 'warning' ? '注意' : status === 'violation' ? '风险' : '合规';

export function auditStatusText(status: number): string {
  if (status === 1) return '全部合规';
  if (status === 3) return '含风险提示';
  return '含注意项';
}

/** The risk figures of an audit that has items to note or risks; each only when above 0. */
export function riskFigures(status: number, riskHigh: number, riskMedium: number, allergen: number): string[] {
  if (status !== 2 && status !== 3) return [];
  const figures: string[] = [];
  if (riskHigh > 0) figures.push(`高风险 ${riskHigh} 项`);
  if (riskMedium > 0) figures.push(`中风险 ${riskMedium} 项`);
  if (allergen > 0) figures.push(`过敏原 ${allergen} 项`);
  return figures;
}

export function ingredientCount(card: IngredientCard | null | undefined): number {
  return numberOr(card?.summary.total) ?? card?.ingredients.length ?? 0;
}

/** A change's tag colour by the status it went to. */
export function changeColor(to: string | undefined): string {
  if (to === 'warning') return 'orange';
  if (to === 'violation') return 'red';
  return 'green';
}
