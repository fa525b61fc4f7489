// Endpoints of the orders area: the to-do hub's lists, the idle goods to verify, the order
// and entrust details and what their pages do with them. Accepting an order, which the pop-up
// card does too, is the shell's (`@/api/orders`).
import { apiGet, apiPost, type QueryParams } from '@/api/client';
import { segment } from '@/api/path';
import { readNumber, readRecord } from '@/shared/read';
import { readEntrustDetail, readIngredientAudits } from './entrustDetailRows';
import { entrustPage, idlePage, servicePage, type ListPage } from './hubRows';
import { readOrderDetail } from './orderDetailRows';
import type {
  EntrustDetailReply,
  EntrustOrderRow,
  Id,
  IdleVerifyItem,
  IngredientAudit,
  OrderDetail,
  ServiceOrderRow,
} from './types';

export const HUB_PAGE_SIZE = 20;
export const IDLE_PAGE_SIZE = 50;

function listQuery(stationId: Id, page: number, status: string): QueryParams {
  const params: QueryParams = { stationId, page, pageSize: HUB_PAGE_SIZE };
  if (status !== '') params.status = status;
  return params;
}

export async function fetchEntrustOrders(
  stationId: Id,
  page: number,
  status: string,
): Promise<ListPage<EntrustOrderRow>> {
  return entrustPage(await apiGet('/api/v3/entrust-orders/manage', listQuery(stationId, page, status)), page);
}

/** How many entrust orders of the station are in one status: a page of one row, its total. */
export async function fetchEntrustCount(stationId: Id, status: string): Promise<number> {
  const reply = await apiGet('/api/v3/entrust-orders/manage', {
    stationId,
    page: 1,
    pageSize: 1,
    status,
  });
  return readNumber(readRecord(reply)?.total) ?? 0;
}

export async function fetchServiceOrders(
  stationId: Id,
  page: number,
  status: string,
): Promise<ListPage<ServiceOrderRow>> {
  return servicePage(await apiGet('/api/v3/station/orders', listQuery(stationId, page, status)), page);
}

export async function fetchIdlePendingVerify(): Promise<{ items: IdleVerifyItem[]; total: number }> {
  return idlePage(await apiGet('/api/v3/station/idle/pending-verify', { page: 1, pageSize: IDLE_PAGE_SIZE }));
}

export async function fetchEntrustDetail(id: Id): Promise<EntrustDetailReply | null> {
  return readEntrustDetail(await apiGet(`/api/v3/entrust-orders/${segment(id)}`));
}

export async function fetchIngredientAudits(id: number): Promise<IngredientAudit[]> {
  return readIngredientAudits(await apiGet(`/api/v3/entrust-orders/${segment(id)}/ingredient-audits`));
}

export function recheckIngredient(offerId: Id, imageUrl: string): Promise<unknown> {
  return apiPost(`/api/v3/proxy-purchase/${segment(offerId)}/recheck-ingredient`, { imageUrl });
}

export function verifyIdleAndList(publicationId: Id): Promise<unknown> {
  return apiPost('/api/v3/station/idle/verify-and-list', { publicationId });
}

export function rejectIdle(publicationId: Id): Promise<unknown> {
  return apiPost('/api/v3/station/idle/reject', { publicationId });
}

export async function fetchOrderDetail(id: Id): Promise<OrderDetail | null> {
  return readOrderDetail(await apiGet(`/api/v3/orders/${segment(id)}`));
}

export function postOrderCancel(id: Id): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(id)}/cancel`);
}

export function postOrderComplete(id: Id): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(id)}/complete`);
}
