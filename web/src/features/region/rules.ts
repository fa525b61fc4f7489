// The region pages' rules: chart figures, row keys, tag colours and rates, and the
// reading of the covered-communities answers.
import { readId, readList, readNumber, readRecord, readText } from '@/shared/read';
import type {
  CommunityApplication,
  CommunityStat,
  CoveredCommunities,
  CoveredCommunityRow,
  Id,
  PendingStations,
  RegionIncome,
  RegionIncomeDetail,
} from '@/features/region/types';

export const UNKNOWN_STATION = '未知站点';

export interface StationIncome {
  name: string;
  /** Sum of the order amounts, yuan. */
  totalAmount: number;
  /** Sum of the region's operating income, yuan. */
  income: number;
}

const cents = (value: number) => Number(value.toFixed(2));

/** Details summed per station name, in the order each name first occurs. */
export function incomeByStation(details: readonly RegionIncomeDetail[]): StationIncome[] {
  const byName = new Map<string, StationIncome>();
  for (const detail of details) {
    const name = detail.stationName || UNKNOWN_STATION;
    const entry = byName.get(name) ?? { name, totalAmount: 0, income: 0 };
    entry.totalAmount += detail.totalAmount ?? 0;
    entry.income += detail.toolUsageFeeAmount ?? 0;
    byName.set(name, entry);
  }
  return [...byName.values()].map((s) => ({ ...s, totalAmount: cents(s.totalAmount), income: cents(s.income) }));
}

/** Value-axis label: ten thousand and more in "w" with one decimal. */
export function axisValueLabel(value: number): string {
  return value >= 10000 ? `${(value / 10000).toFixed(1)}w` : String(value);
}

export function tooltipMoney(value: unknown): string {
  return `¥${Number(value).toFixed(2)}`;
}

/** Row key of a settled order: its station and the first of order number, order id and time it has. */
export function detailRowKey(detail: RegionIncomeDetail): string {
  const tail = [detail.sysOrderNo, detail.orderId, detail.createdAt].find(
    (value) => value !== undefined && value !== null && value !== '',
  );
  return `${detail.stationId}-${tail ?? ''}`;
}

/**
 * The keys made unique: a key seen before gets "#2", "#3"... so two rows that share
 * their fields still render as two rows.
 */
export function uniqueKeys(keys: readonly string[]): string[] {
  const seen = new Map<string, number>();
  const used = new Set(keys);
  return keys.map((key) => {
    const count = (seen.get(key) ?? 0) + 1;
    seen.set(key, count);
    if (count === 1) return key;
    let n = count;
    while (used.has(`${key}#${n}`)) n++;
    const unique = `${key}#${n}`;
    used.add(unique);
    return unique;
  });
}

const COVERAGE_COLORS = new Map([
  ['经营区域格子', 'purple'],
  ['间距半径', 'blue'],
  ['合作绑定', 'green'],
  ['默认关联（不在服务半径内）', 'default'],
  ['超出范围', 'red'],
]);

export function coverageTypeColor(text: string | null | undefined): string {
  return COVERAGE_COLORS.get(text ?? '') ?? 'default';
}

const BINDING_STATUS = new Map([
  ['active', { label: '已合作', color: 'green' }],
  ['bound_by_other', { label: '他站已合作', color: 'red' }],
  ['pending_by_me', { label: '我方待审', color: 'orange' }],
  ['pending_by_other', { label: '他方待审', color: 'blue' }],
  ['free', { label: '未绑定', color: 'default' }],
]);

export function bindingStatusTag(key: string | null | undefined): { label: string; color: string } {
  return BINDING_STATUS.get(key ?? '') ?? { label: key ?? '', color: 'default' };
}

/** Residents counted over the covered communities; a missing count adds nothing. */
export function residentTotal(rows: readonly CoveredCommunityRow[]): number {
  return rows.reduce((sum, row) => sum + (row.memberCount ?? 0), 0);
}

export interface ChartEntry {
  name: string;
  value: number;
}

/** Bound communities with residents, named for the donut chart. */
export function residentChartData(stats: readonly CommunityStat[]): ChartEntry[] {
  return stats
    .filter((s) => (s.residentCount ?? 0) > 0)
    .map((s) => ({ name: s.communityName || `小区 #${s.communityId}`, value: s.residentCount ?? 0 }));
}

// Rates travel as fractions and are shown as percents. Each step clears the binary noise of
// the product or quotient (0.07 x 100 is 7.000000000000001) and rounds nothing else, so a rate
// no one touched goes back as it came: 0.125 is 12.5 and 12.5 is 0.125.
const clean = (value: number) => Number(value.toPrecision(12));

/** A fraction as percent, rounded half up to `digits` decimals (0.145 is 15 %, not 14.4999... %). */
export function percentOfRate(rate: number, digits = 0): number {
  const exact = clean(rate * 100);
  return Number(`${Math.round(Number(`${exact}e${digits}`))}e-${digits}`);
}

/** A percent back to the fraction the back end keeps: 15 -> 0.15, 12.5 -> 0.125. */
export function rateOfPercent(percent: number): number {
  return clean(percent / 100);
}

export const DEFAULT_FEE_RATE = 0.1;

/** The drawer's starting percent: the community's rate from its stats, else 10 %; not rounded. */
export function editRatePercent(stats: readonly CommunityStat[], communityId: number): number {
  const rate = stats.find((s) => s.communityId === communityId)?.adManagementFeeRate;
  return clean((rate ?? DEFAULT_FEE_RATE) * 100);
}

// The covered-communities answers as they enter. A community is acted on by its id: one without
// an id a double holds exactly is left out rather than risk acting on another community.

/** A whole-number id a double holds exactly; anything else is missing. */
const wholeIdOf = (value: unknown): number | undefined => {
  const id = readNumber(value);
  return id !== undefined && Number.isSafeInteger(id) ? id : undefined;
};

/** `/station/{id}/covered-communities`: null when the answer holds no record. */
export function readCoveredCommunities(answer: unknown): CoveredCommunities | null {
  const r = readRecord(answer);
  if (r === undefined) return null;
  return {
    totalCovered: readNumber(r.totalCovered),
    communities: readList(r.communities, (c) => {
      const communityId = wholeIdOf(c.communityId);
      if (communityId === undefined) return undefined;
      return {
        communityId,
        name: readText(c.name),
        memberCount: readNumber(c.memberCount),
        coverageType: readText(c.coverageType),
        distanceKm: readNumber(c.distanceKm),
        bindingStatus: readText(c.bindingStatus),
      };
    }),
  };
}

/** `/station/{id}/community-stats`: the bound communities' residents and rates. */
export function readCommunityStats(answer: unknown): CommunityStat[] {
  return readList(answer, (s) => {
    const communityId = wholeIdOf(s.communityId);
    if (communityId === undefined) return undefined;
    return {
      communityId,
      communityName: readText(s.communityName),
      residentCount: readNumber(s.residentCount),
      adManagementFeeRate: readNumber(s.adManagementFeeRate),
    };
  });
}

/** `/station/{id}/applications`: the communities waiting for an answer. */
export function readCommunityApplications(answer: unknown): CommunityApplication[] {
  return readList(answer, (a) => {
    const communityId = wholeIdOf(a.communityId);
    if (communityId === undefined) return undefined;
    return {
      communityId,
      communityName: readText(a.communityName),
      applicantName: readText(a.applicantName),
      contactInfo: readText(a.contactInfo),
      appliedAt: readText(a.appliedAt),
      adManagementFeeRate: readNumber(a.adManagementFeeRate),
    };
  });
}

// The region console's answers as they enter.

/** `/grids/mine`: the id of the operator's first grid purchase, which names the region. */
export function readRegionId(answer: unknown): Id | undefined {
  const purchases = readRecord(answer)?.purchases;
  return Array.isArray(purchases) ? readId(readRecord(purchases[0])?.id) : undefined;
}

/** The region's income and its details; a detail is keyed by its station, so one without a station id is left out. */
export function readRegionIncome(answer: unknown): RegionIncome {
  const r = readRecord(answer) ?? {};
  return {
    gridName: readText(r.gridName),
    monthlyRegionFee: readNumber(r.monthlyRegionFee),
    cumulativeRegionFee: readNumber(r.cumulativeRegionFee),
    pendingAmount: readNumber(r.pendingAmount),
    pendingCount: readNumber(r.pendingCount),
    details: readList(r.details, (d) => {
      const stationId = wholeIdOf(d.stationId);
      if (stationId === undefined) return undefined;
      return {
        stationId,
        stationName: readText(d.stationName),
        sysOrderNo: readText(d.sysOrderNo),
        orderId: wholeIdOf(d.orderId),
        totalAmount: readNumber(d.totalAmount),
        toolUsageFeeAmount: readNumber(d.toolUsageFeeAmount),
        toolUsageFeeRate: readNumber(d.toolUsageFeeRate),
        executionStatus: readText(d.executionStatus),
        createdAt: readText(d.createdAt),
      };
    }),
  };
}

/** The applications waiting in each grid; a grid or station without an id is left out. */
export function readPendingStations(answer: unknown): PendingStations {
  return {
    grids: readList(readRecord(answer)?.grids, (g) => {
      const purchaseId = wholeIdOf(g.purchaseId);
      if (purchaseId === undefined) return undefined;
      return {
        purchaseId,
        gridName: readText(g.gridName),
        pendingCount: readNumber(g.pendingCount),
        stations: readList(g.stations, (st) => {
          const stationId = wholeIdOf(st.stationId);
          if (stationId === undefined) return undefined;
          return {
            stationId,
            stationName: readText(st.stationName),
            address: readText(st.address),
            createdAt: readText(st.createdAt),
          };
        }),
      };
    }),
  };
}
