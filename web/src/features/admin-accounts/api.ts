// Endpoints of the administration account pages: users, community access, platform orders,
// settlement audits and the finance lists with their CSV export.
import { apiGet, apiGetBytes, apiPost } from '@/api/client';
import { segment } from '@/api/path';

export const PAGE_SIZE = 20;

export interface AdminUserRow {
  id: number;
  phone: string;
  nickname: string;
  roleKeys?: string[];
  communityName?: string;
  displayStatus: string;
  createdAt: string;
  lastLoginAt?: string;
}

export interface CommunityAccessRow {
  id: number;
  name: string;
  province: string;
  city: string;
  district: string;
  accessMode: string;
  accessStatus: string;
  memberCount: number;
}

export interface AdminOrderRow {
  id: number;
  orderNo: string;
  title: string;
  amount: number;
  displayStatus: string;
  splitStatus: string;
  unsettledAmount: number;
  createdAt: string;
}

export interface SettlementAuditRow {
  id: number;
  settlementNo: string;
  supplierName: string;
  amount?: number;
  settlementAmount?: number;
  actualAmount?: number;
  status: string;
  productName: string;
  createdAt: string;
}

export interface AnnualFeeOrderRow {
  id: number;
  orderNo: string;
  regionNameSnapshot: string;
  stationId: number;
  annualFeeAmount?: number;
  status: string;
  purchasedAt: string;
  expiresAt: string;
}

export interface PendingProfitSharingStation {
  id: number;
  stationName: string;
  contactName: string;
  wechatSubMchId: string;
  relationType: string;
  pendingDays: number;
  onboardingActivatedAt: string;
}

export interface PagedRows<T> {
  items: T[];
  total: number;
}

/** "YYYY-MM-DD" ends of a date range; both absent when no range is set. */
export interface DateRangeQuery {
  startDate?: string;
  endDate?: string;
}

export type SettlementDecision = 'approved' | 'rejected';
export type FinanceExportType = 'orders' | 'settlements' | 'annual';

// Only the keys whose value is set, in the order given.
function setKeys(entries: [string, string | number | undefined][]): Record<string, string | number> {
  const out: Record<string, string | number> = {};
  for (const [key, value] of entries) if (value !== undefined && value !== '') out[key] = value;
  return out;
}

function rowsOf<T>(list: unknown): T[] {
  return Array.isArray(list) ? (list as T[]) : [];
}

function paged<T>(reply: { items?: unknown; total?: unknown }): PagedRows<T> {
  return { items: rowsOf<T>(reply.items), total: typeof reply.total === 'number' ? reply.total : 0 };
}

export async function fetchAdminUsers(query: { phone: string; page: number }): Promise<PagedRows<AdminUserRow>> {
  const params = setKeys([['phone', query.phone], ['page', query.page], ['limit', PAGE_SIZE]]);
  return paged(await apiGet<{ items?: unknown; total?: unknown }>('/api/v3/admin/user-list', params));
}

export async function fetchCommunityAccess(): Promise<CommunityAccessRow[]> {
  const reply = await apiGet<{ communities?: unknown }>('/api/v3/admin/community-access');
  return rowsOf(reply.communities);
}

export async function fetchAdminOrders(query: {
  status?: string;
  splitStatus?: string;
  page: number;
}): Promise<PagedRows<AdminOrderRow>> {
  const params = setKeys([
    ['status', query.status],
    ['splitStatus', query.splitStatus],
    ['page', query.page],
    ['pageSize', PAGE_SIZE],
  ]);
  return paged(await apiGet<{ items?: unknown; total?: unknown }>('/api/v3/admin/orders', params));
}

export function retryOrderSplit(id: number): Promise<{ message?: string }> {
  return apiPost(`/api/v3/admin/orders/${segment(id)}/retry-split`);
}

export async function fetchSettlementAudits(query: { status?: string; page: number }): Promise<PagedRows<SettlementAuditRow>> {
  const params = setKeys([['status', query.status], ['page', query.page], ['pageSize', PAGE_SIZE]]);
  return paged(await apiGet<{ items?: unknown; total?: unknown }>('/api/v3/admin/settlement-audits', params));
}

export function decideSettlementSlip(id: number, status: SettlementDecision, decisionNote: string): Promise<unknown> {
  return apiPost(`/api/v3/admin/settlement-slips/${segment(id)}/decision`, decisionNote === '' ? { status } : { status, decisionNote });
}

export async function fetchAnnualFeeOrders(range: DateRangeQuery): Promise<AnnualFeeOrderRow[]> {
  const params = setKeys([['startDate', range.startDate], ['endDate', range.endDate]]);
  // Without a range the path goes bare, not with a lone "?".
  const reply = await apiGet<{ items?: unknown }>(
    '/api/v3/finance/annual-fee-orders',
    Object.keys(params).length > 0 ? params : undefined,
  );
  return rowsOf(reply.items);
}

export async function fetchPendingProfitSharingStations(): Promise<PendingProfitSharingStation[]> {
  return rowsOf((await apiGet<{ items?: unknown }>('/api/v3/admin/stations/pending-profit-sharing')).items);
}

/** The export file exactly as the back end sent it. */
export function exportFinanceCsv(type: FinanceExportType, range: DateRangeQuery): Promise<ArrayBuffer> {
  const query = new URLSearchParams(setKeys([['type', type], ['startDate', range.startDate], ['endDate', range.endDate]]) as Record<string, string>);
  return apiGetBytes(`/api/v3/finance/exports?${query.toString()}`);
}
