// Endpoints of the administration account pages: users, community access, platform orders,
// settlement audits and the finance lists with their CSV export.
import { apiGet, apiGetBytes, apiPost } from '@/api/client';
import { segment } from '@/api/path';
import { readList, readNumber, readNumericId, readRecord, readText, readTexts, type Fields } from '@/shared/read';

export const PAGE_SIZE = 20;

// Each row is what the back end sent, read where it enters: a row is keyed and acted on by its
// `id`, so one without a whole-number id is left out (and a second row with the same id, which
// would share its key); any other field of the wrong type is missing.

export interface AdminUserRow {
  id: number;
  phone?: string;
  nickname?: string;
  /** Missing shows "-"; an empty list shows nothing. */
  roleKeys?: string[];
  communityName?: string;
  displayStatus?: string;
  createdAt?: string;
  lastLoginAt?: string;
}

export interface CommunityAccessRow {
  id: number;
  name?: string;
  province?: string;
  city?: string;
  district?: string;
  accessMode?: string;
  accessStatus?: string;
  memberCount?: number;
}

export interface AdminOrderRow {
  id: number;
  orderNo?: string;
  title?: string;
  amount?: number;
  displayStatus?: string;
  splitStatus?: string;
  unsettledAmount?: number;
  createdAt?: string;
}

export interface SettlementAuditRow {
  id: number;
  settlementNo?: string;
  supplierName?: string;
  amount?: number;
  settlementAmount?: number;
  actualAmount?: number;
  status?: string;
  productName?: string;
  createdAt?: string;
}

export interface AnnualFeeOrderRow {
  id: number;
  orderNo?: string;
  regionNameSnapshot?: string;
  stationId?: number;
  annualFeeAmount?: number;
  status?: string;
  purchasedAt?: string;
  expiresAt?: string;
}

export interface PendingProfitSharingStation {
  id: number;
  stationName?: string;
  contactName?: string;
  wechatSubMchId?: string;
  relationType?: string;
  pendingDays?: number;
  onboardingActivatedAt?: string;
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

/** The rows of a list: one without an id, or with the id of a row before it, is left out. */
function readRows<T extends { id: number }>(value: unknown, readRow: (row: Fields, id: number) => T): T[] {
  const seen = new Set<number>();
  return readList(value, (row) => {
    const id = readNumericId(row.id);
    if (id === undefined || seen.has(id)) return undefined;
    seen.add(id);
    return readRow(row, id);
  });
}

/**
 * The count the page bar pages through. It is never below the rows up to and on this page: the
 * table would otherwise cut the page it shows (a page 2 without `total` would show no rows).
 */
function readTotal(value: unknown, page: number, count: number): number {
  const shown = count === 0 ? 0 : (page - 1) * PAGE_SIZE + count;
  const total = readNumber(value);
  return total !== undefined && Number.isInteger(total) && total > shown ? total : shown;
}

function readPage<T extends { id: number }>(
  answer: unknown,
  page: number,
  readRow: (row: Fields, id: number) => T,
): PagedRows<T> {
  const reply = readRecord(answer);
  const items = readRows(reply?.items, readRow);
  return { items, total: readTotal(reply?.total, page, items.length) };
}

const readUser = (r: Fields, id: number): AdminUserRow => ({
  id,
  phone: readText(r.phone),
  nickname: readText(r.nickname),
  // Missing and empty are told apart: the page shows "-" for the one and nothing for the other.
  roleKeys: Array.isArray(r.roleKeys) ? readTexts(r.roleKeys) : undefined,
  communityName: readText(r.communityName),
  displayStatus: readText(r.displayStatus),
  createdAt: readText(r.createdAt),
  lastLoginAt: readText(r.lastLoginAt),
});

const readCommunityAccessRow = (r: Fields, id: number): CommunityAccessRow => ({
  id,
  name: readText(r.name),
  province: readText(r.province),
  city: readText(r.city),
  district: readText(r.district),
  accessMode: readText(r.accessMode),
  accessStatus: readText(r.accessStatus),
  memberCount: readNumber(r.memberCount),
});

const readOrder = (r: Fields, id: number): AdminOrderRow => ({
  id,
  orderNo: readText(r.orderNo),
  title: readText(r.title),
  amount: readNumber(r.amount),
  displayStatus: readText(r.displayStatus),
  splitStatus: readText(r.splitStatus),
  unsettledAmount: readNumber(r.unsettledAmount),
  createdAt: readText(r.createdAt),
});

const readSettlementAudit = (r: Fields, id: number): SettlementAuditRow => ({
  id,
  settlementNo: readText(r.settlementNo),
  supplierName: readText(r.supplierName),
  amount: readNumber(r.amount),
  settlementAmount: readNumber(r.settlementAmount),
  actualAmount: readNumber(r.actualAmount),
  status: readText(r.status),
  productName: readText(r.productName),
  createdAt: readText(r.createdAt),
});

const readAnnualFeeOrder = (r: Fields, id: number): AnnualFeeOrderRow => ({
  id,
  orderNo: readText(r.orderNo),
  regionNameSnapshot: readText(r.regionNameSnapshot),
  stationId: readNumericId(r.stationId),
  annualFeeAmount: readNumber(r.annualFeeAmount),
  status: readText(r.status),
  purchasedAt: readText(r.purchasedAt),
  expiresAt: readText(r.expiresAt),
});

const readPendingStation = (r: Fields, id: number): PendingProfitSharingStation => ({
  id,
  stationName: readText(r.stationName),
  contactName: readText(r.contactName),
  wechatSubMchId: readText(r.wechatSubMchId),
  relationType: readText(r.relationType),
  pendingDays: readNumber(r.pendingDays),
  onboardingActivatedAt: readText(r.onboardingActivatedAt),
});

/** A page of the user list, as the answer for `page` enters. */
export const readAdminUsers = (answer: unknown, page: number) => readPage(answer, page, readUser);
export const readAdminOrders = (answer: unknown, page: number) => readPage(answer, page, readOrder);
export const readSettlementAudits = (answer: unknown, page: number) => readPage(answer, page, readSettlementAudit);
export const readCommunityAccess = (answer: unknown) =>
  readRows(readRecord(answer)?.communities, readCommunityAccessRow);
export const readAnnualFeeOrders = (answer: unknown) => readRows(readRecord(answer)?.items, readAnnualFeeOrder);
export const readPendingStations = (answer: unknown) => readRows(readRecord(answer)?.items, readPendingStation);

export interface AdminUsersQuery {
  phone: string;
  page: number;
}

export interface AdminOrdersQuery {
  status?: string;
  splitStatus?: string;
  page: number;
}

export interface SettlementAuditsQuery {
  status?: string;
  page: number;
}

export async function fetchAdminUsers(query: AdminUsersQuery): Promise<PagedRows<AdminUserRow>> {
  const params = setKeys([
    ['phone', query.phone],
    ['page', query.page],
    ['limit', PAGE_SIZE],
  ]);
  return readAdminUsers(await apiGet('/api/v3/admin/user-list', params), query.page);
}

export async function fetchCommunityAccess(): Promise<CommunityAccessRow[]> {
  return readCommunityAccess(await apiGet('/api/v3/admin/community-access'));
}

export async function fetchAdminOrders(query: AdminOrdersQuery): Promise<PagedRows<AdminOrderRow>> {
  const params = setKeys([
    ['status', query.status],
    ['splitStatus', query.splitStatus],
    ['page', query.page],
    ['pageSize', PAGE_SIZE],
  ]);
  return readAdminOrders(await apiGet('/api/v3/admin/orders', params), query.page);
}

/** What a retry reports: its message, missing when it is no text. */
export const readRetryResult = (answer: unknown): { message?: string } => ({
  message: readText(readRecord(answer)?.message),
});

export async function retryOrderSplit(id: number): Promise<{ message?: string }> {
  return readRetryResult(await apiPost(`/api/v3/admin/orders/${segment(id)}/retry-split`));
}

export async function fetchSettlementAudits(query: SettlementAuditsQuery): Promise<PagedRows<SettlementAuditRow>> {
  const params = setKeys([
    ['status', query.status],
    ['page', query.page],
    ['pageSize', PAGE_SIZE],
  ]);
  return readSettlementAudits(await apiGet('/api/v3/admin/settlement-audits', params), query.page);
}

export function decideSettlementSlip(id: number, status: SettlementDecision, decisionNote: string): Promise<unknown> {
  return apiPost(
    `/api/v3/admin/settlement-slips/${segment(id)}/decision`,
    decisionNote === '' ? { status } : { status, decisionNote },
  );
}

export async function fetchAnnualFeeOrders(range: DateRangeQuery): Promise<AnnualFeeOrderRow[]> {
  const params = setKeys([
    ['startDate', range.startDate],
    ['endDate', range.endDate],
  ]);
  // Without a range the path goes bare, not with a lone "?".
  const reply = await apiGet('/api/v3/finance/annual-fee-orders', Object.keys(params).length > 0 ? params : undefined);
  return readAnnualFeeOrders(reply);
}

export async function fetchPendingProfitSharingStations(): Promise<PendingProfitSharingStation[]> {
  return readPendingStations(await apiGet('/api/v3/admin/stations/pending-profit-sharing'));
}

/** The export file exactly as the back end sent it. */
export function exportFinanceCsv(type: FinanceExportType, range: DateRangeQuery): Promise<ArrayBuffer> {
  const query = new URLSearchParams(
    setKeys([
      ['type', type],
      ['startDate', range.startDate],
      ['endDate', range.endDate],
    ]) as Record<string, string>,
  );
  return apiGetBytes(`/api/v3/finance/exports?${query.toString()}`);
}
