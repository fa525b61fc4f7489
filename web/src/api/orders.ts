// The order endpoints the shell uses: the pending list the health check and the polling
// fallback ask for, and what the pop-up card of a new order does with it.
import { apiGet, apiPost, type QueryParams } from '@/api/client';
import { isGiven, segment } from '@/api/path';
import { readId, readNumber, readRecord, readText, type Id } from '@/shared/read';

export interface OrderQuery {
  page?: number;
  pageSize?: number;
  type?: string;
  relation?: string;
  status?: string;
  keyword?: string;
}

/**
 * A page of orders: a list that is not a list is none. Its rows stay as they came, for the
 * polling fallback reads each one as an alert.
 */
export interface OrderList {
  list: unknown[];
  total?: number;
}

/** The phones of an order's two sides; a phone may come as a number. */
export interface OrderContacts {
  buyerPhone?: string | number;
  sellerPhone?: string | number;
}

export interface AssignableProvider {
  userId: Id;
  displayName: string;
  businessType: string;
  phone: string;
}

const ORDER_QUERY_KEYS = ['page', 'pageSize', 'type', 'relation', 'status', 'keyword'] as const;

export function readOrderList(answer: unknown): OrderList {
  const r = readRecord(answer);
  return { list: Array.isArray(r?.list) ? r.list : [], total: readNumber(r?.total) };
}

const readPhone = (value: unknown) => readText(value) ?? readNumber(value);

export function readOrderContacts(answer: unknown): OrderContacts {
  const r = readRecord(answer);
  return { buyerPhone: readPhone(r?.buyerPhone), sellerPhone: readPhone(r?.sellerPhone) };
}

/** A shown text: a number as its digits, anything else empty. */
const shownText = (value: unknown): string => readText(value) ?? String(readNumber(value) ?? '');

/**
 * The providers an order can be assigned to: providers that are not a list are none; one is
 * chosen by its user id, so one without it is left out.
 */
export function readAssignableProviders(answer: unknown): AssignableProvider[] {
  const list = readRecord(answer)?.providers;
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: unknown) => {
    const fields = readRecord(entry);
    const userId = readId(fields?.userId);
    if (fields === undefined || userId === undefined) return [];
    return [
      {
        userId,
        displayName: shownText(fields.displayName),
        businessType: shownText(fields.businessType),
        phone: shownText(fields.phone),
      },
    ];
  });
}

export async function getOrders(query: OrderQuery = {}): Promise<OrderList> {
  const params: QueryParams = {};
  for (const key of ORDER_QUERY_KEYS) {
    if (isGiven(query[key])) params[key] = query[key];
  }
  return readOrderList(await apiGet('/api/v3/orders', Object.keys(params).length > 0 ? params : undefined));
}

/** The order's phones, which the pop-up card offers to call. */
export async function getOrderContacts(id: Id): Promise<OrderContacts> {
  return readOrderContacts(await apiGet(`/api/v3/orders/${segment(id)}`));
}

export function postOrderAccept(id: Id): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(id)}/accept`);
}

export function assignOrderProvider(orderId: Id, providerUserId: Id): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(orderId)}/assign`, { providerUserId });
}

export async function getAssignableProviders(orderId: Id): Promise<AssignableProvider[]> {
  return readAssignableProviders(await apiGet(`/api/v3/orders/${segment(orderId)}/assignable-providers`));
}
