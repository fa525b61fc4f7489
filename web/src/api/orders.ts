// Order endpoints.
import { apiGet, apiPost, type QueryParams } from '@/api/client';
import { isGiven, segment } from '@/api/path';

export interface OrderQuery {
  page?: number;
  pageSize?: number;
  type?: string;
  relation?: string;
  status?: string;
  keyword?: string;
}

export interface OrderList<T = Record<string, unknown>> {
  list?: T[];
  total?: number;
  [key: string]: unknown;
}

const ORDER_QUERY_KEYS = ['page', 'pageSize', 'type', 'relation', 'status', 'keyword'] as const;

export function getOrders<T = Record<string, unknown>>(query: OrderQuery = {}): Promise<OrderList<T>> {
  const params: QueryParams = {};
  for (const key of ORDER_QUERY_KEYS) {
    if (isGiven(query[key])) params[key] = query[key];
  }
  return apiGet<OrderList<T>>('/api/v3/orders', Object.keys(params).length > 0 ? params : undefined);
}

export function getOrderDetail<T = Record<string, unknown>>(id: string | number): Promise<T> {
  return apiGet<T>(`/api/v3/orders/${segment(id)}`);
}

export function postOrderAccept(id: string | number): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(id)}/accept`);
}

export function postOrderCancel(id: string | number): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(id)}/cancel`);
}

export function postOrderComplete(id: string | number): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(id)}/complete`);
}

export function assignOrderProvider(orderId: string | number, providerUserId: string | number): Promise<unknown> {
  return apiPost(`/api/v3/orders/${segment(orderId)}/assign`, { providerUserId });
}

export function getAssignableProviders<T = unknown>(orderId: string | number): Promise<T> {
  return apiGet<T>(`/api/v3/orders/${segment(orderId)}/assignable-providers`);
}
