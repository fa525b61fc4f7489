// The answers of the hub's tabs as they enter: the pages of entrust and service orders, the
// service counts, and the idle goods waiting for their check.
import { readFilled, readId, readList, readNumber, readText, readTexts, type Fields } from '@/shared/read';
import { isRecord } from '@/shared/records';
import type { EntrustOrderRow, IdleVerifyItem, ServiceOrderRow } from './types';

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
    total: readNumber(r.total) ?? readNumber(r.totalCount) ?? 0,
    page: readNumber(r.page) ?? askedPage,
  };
}

export function servicePage(reply: unknown, askedPage: number): ListPage<ServiceOrderRow> {
  const r = isRecord(reply) ? reply : {};
  const inner = isRecord(r.data) ? r.data : {};
  return {
    rows: readList(Array.isArray(r.items) ? r.items : inner.items, readServiceOrderRow),
    total: readNumber(r.total) ?? readNumber(inner.total) ?? 0,
    page: readNumber(r.page) ?? askedPage,
  };
}

export function idlePage(reply: unknown): { items: IdleVerifyItem[]; total: number } {
  const r = isRecord(reply) ? reply : {};
  const inner = isRecord(r.data) ? r.data : {};
  return {
    items: readList(Array.isArray(r.items) ? r.items : inner.items, readIdleItem),
    total: readNumber(r.total) ?? readNumber(inner.total) ?? 0,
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
    pending: readNumber(source.servicePendingCount) ?? 0,
    active: readNumber(source.serviceActiveCount) ?? 0,
    completed: readNumber(source.serviceCompletedCount) ?? 0,
  };
}

/** The images worth showing: empty addresses are dropped. */
export function viewableImages(images: readonly unknown[] | null | undefined): string[] {
  return (images ?? []).filter((image): image is string => typeof image === 'string' && image !== '');
}
