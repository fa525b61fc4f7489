// The station home's rules on the back end's answers, apart from what the page draws.
import {
  readFilled,
  readFlag,
  readId,
  readList,
  readNumber,
  readRecord,
  readText,
  readTexts,
  type Fields,
} from '@/shared/read';
import type { MapCommunity, NearbyStation } from '@/features/station/coverageDrawing';
import { parseCellKeysJson } from '@/features/station/grid';
import type { TrendItem } from '@/features/station/IncomeTrendChart';
import { themeColor } from '@/shared/themeColors';

type Id = string | number;

export interface StationOverview {
  pendingCount?: number;
  monthlyIncome?: number;
  pendingReviewCount?: number;
  entrustPaidCount?: number;
  entrustPurchasedCount?: number;
  servicePendingCount?: number;
  serviceActiveCount?: number;
  idleVerifyCount?: number;
  pendingIdentityCount?: number;
  pendingOfferCount?: number;
  pendingStationServiceCount?: number;
  pendingDemandCount?: number;
}

export interface MyStation {
  id?: Id;
  name?: string;
  latitude?: number | null;
  longitude?: number | null;
  absorbedRegionConfigId?: Id | null;
}

export interface GridPurchase {
  cellKeysJson?: string | null;
  regionConfigId?: Id | null;
}

export interface GridStation {
  stationId?: Id;
  stationName?: string;
  lat?: number | null;
  lng?: number | null;
  isOperatorStation?: boolean;
  isAbsorbed?: boolean;
  stationSpacingRadiusMeters?: number | null;
  coverageRadiusMeters?: number | null;
}

export interface GridStationsAnswer {
  operatorStationId?: Id | null;
  minSpacingMeters?: number | null;
  cellKeys?: string[] | null;
  stations?: GridStation[] | null;
}

export interface RegionCommunity {
  communityId?: Id;
  name?: string;
  memberCount?: number;
  distanceKm?: number;
  latitude?: number | null;
  longitude?: number | null;
}

export interface RecentMember {
  userId?: Id;
  nickname?: string;
  avatar?: string | null;
  phone?: string | null;
  joinedAt?: string | null;
}

export interface OverviewCommunity {
  communityId?: Id;
  communityName?: string;
  name?: string;
  memberCount?: number;
  servicePointCount?: number;
  pendingReviewCount?: number;
  latitude?: number | null;
  longitude?: number | null;
  managerNickname?: string | null;
  managerUserId?: Id | null;
  recentMembers: RecentMember[];
}

export interface CommunityOverview {
  totalCommunities?: number;
  totalMembers?: number;
  communities: OverviewCommunity[];
}

// The answers as they enter: every field of the wrong type reads as missing, every list that is
// not one as empty, so the page draws its fallbacks ("-", 0, the empty state) in their place.

/** `/station/my`: the station, or null without one. */
export function readMyStation(answer: unknown): MyStation | null {
  const station = readRecord(readRecord(answer)?.station);
  if (station === undefined) return null;
  return {
    id: readId(station.id),
    name: readText(station.name),
    latitude: readNumber(station.latitude),
    longitude: readNumber(station.longitude),
    absorbedRegionConfigId: readId(station.absorbedRegionConfigId),
  };
}

/** `/grids/mine`: the station's purchases. */
export function readPurchases(answer: unknown): GridPurchase[] {
  return readList(readRecord(answer)?.purchases, (p) => ({
    cellKeysJson: readText(p.cellKeysJson),
    regionConfigId: readId(p.regionConfigId),
  }));
}

/** `/global-config/public`: the one setting the home reads. */
export function readPublicConfig(answer: unknown): { defaultCoverageRadiusMeters?: number } {
  return { defaultCoverageRadiusMeters: readNumber(readRecord(answer)?.defaultCoverageRadiusMeters) };
}

/** `/grids/{region}/stations`: the region's stations and its spacing. */
export function readGridStations(answer: unknown): GridStationsAnswer {
  const r = readRecord(answer) ?? {};
  return {
    operatorStationId: readId(r.operatorStationId),
    minSpacingMeters: readNumber(r.minSpacingMeters),
    cellKeys: readTexts(r.cellKeys),
    stations: readList(r.stations, (s) => ({
      stationId: readId(s.stationId),
      stationName: readText(s.stationName),
      lat: readNumber(s.lat),
      lng: readNumber(s.lng),
      isOperatorStation: readFlag(s.isOperatorStation),
      isAbsorbed: readFlag(s.isAbsorbed),
      stationSpacingRadiusMeters: readNumber(s.stationSpacingRadiusMeters),
      coverageRadiusMeters: readNumber(s.coverageRadiusMeters),
    })),
  };
}

/** `/station/{id}/region-communities`: the communities of the region's operator. */
export function readRegionCommunities(answer: unknown): RegionCommunity[] {
  return readList(readRecord(answer)?.communities, (c) => ({
    communityId: readId(c.communityId),
    name: readText(c.name),
    memberCount: readNumber(c.memberCount),
    distanceKm: readNumber(c.distanceKm),
    latitude: readNumber(c.latitude),
    longitude: readNumber(c.longitude),
  }));
}

const readRecentMember = (m: Fields): RecentMember => ({
  userId: readId(m.userId),
  nickname: readText(m.nickname),
  avatar: readFilled(m.avatar),
  phone: readText(m.phone),
  joinedAt: readText(m.joinedAt),
});

/** `/station/{id}/community-overview`: the station's own communities; null when there is no overview. */
export function readCommunityOverview(answer: unknown): CommunityOverview | null {
  const r = readRecord(answer);
  if (r === undefined) return null;
  return {
    totalCommunities: readNumber(r.totalCommunities),
    totalMembers: readNumber(r.totalMembers),
    communities: readList(r.communities, (c) => ({
      communityId: readId(c.communityId),
      communityName: readText(c.communityName),
      name: readText(c.name),
      memberCount: readNumber(c.memberCount),
      servicePointCount: readNumber(c.servicePointCount),
      pendingReviewCount: readNumber(c.pendingReviewCount),
      latitude: readNumber(c.latitude),
      longitude: readNumber(c.longitude),
      managerNickname: readText(c.managerNickname),
      managerUserId: readId(c.managerUserId),
      recentMembers: readList(c.recentMembers, readRecentMember),
    })),
  };
}

/** `/grid/revenue/summary`: the trend's days; a day without a revenue earned nothing. */
export function readTrend(answer: unknown): TrendItem[] {
  return readList(readRecord(answer)?.trend, (t) => ({
    period: readText(t.period) ?? '',
    revenue: readNumber(t.revenue) ?? 0,
  }));
}

/** A value the back end gave: not null, undefined or the empty text. */
export const present = <T>(value: T | null | undefined | ''): value is T =>
  value !== null && value !== undefined && value !== '';

export const sameId = (a: Id | null | undefined, b: Id | null | undefined): boolean =>
  present(a) && present(b) && String(a) === String(b);

/** A missing or non-numeric count counts as 0. */
export const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Every purchase's keys in order, each listed once. */
export function purchasedCellKeys(purchases: readonly GridPurchase[]): string[] {
  const keys: string[] = [];
  for (const purchase of purchases) {
    for (const key of parseCellKeysJson(purchase.cellKeysJson)) if (!keys.includes(key)) keys.push(key);
  }
  return keys;
}

export function defaultRadiusKm(config: { defaultCoverageRadiusMeters?: unknown } | null | undefined): number {
  const meters = count(config?.defaultCoverageRadiusMeters);
  return meters > 0 ? meters / 1000 : 0.2;
}

export function regionIdOf(purchases: readonly GridPurchase[], station: MyStation | null | undefined): Id | null {
  const first = purchases[0]?.regionConfigId;
  if (present(first)) return first;
  return present(station?.absorbedRegionConfigId) ? station.absorbedRegionConfigId : null;
}

export interface GridOutcome {
  isOperator: boolean;
  radiusKm: number;
  /** Replaces the purchased keys when the region lists its own. */
  cellKeys: string[] | null;
  nearbyStations: NearbyStation[];
}

const km = (meters: unknown): number | null => (count(meters) > 0 ? count(meters) / 1000 : null);

export function gridOutcome(answer: GridStationsAnswer, stationId: Id, fallbackRadiusKm: number): GridOutcome {
  const stations = Array.isArray(answer.stations) ? answer.stations : [];
  return {
    isOperator: sameId(answer.operatorStationId, stationId),
    radiusKm: km(answer.minSpacingMeters) ?? fallbackRadiusKm,
    cellKeys: Array.isArray(answer.cellKeys) && answer.cellKeys.length > 0 ? answer.cellKeys : null,
    nearbyStations: stations
      .filter((s) => !sameId(s.stationId, stationId) && present(s.lat) && present(s.lng))
      .map((s) => ({
        lat: s.lat as number,
        lng: s.lng as number,
        name: s.stationName,
        isOperatorStation: s.isOperatorStation,
        isAbsorbed: s.isAbsorbed,
        coverageRadiusKm: km(s.stationSpacingRadiusMeters) ?? km(s.coverageRadiusMeters),
      })),
  };
}

/** Communities the map can place, named by their community name or name. */
export function mapCommunities(list: readonly (OverviewCommunity | RegionCommunity)[]): MapCommunity[] {
  return list
    .filter((c) => !!c.latitude && !!c.longitude)
    .map((c) => ({
      communityId: c.communityId,
      name: ('communityName' in c && c.communityName) || c.name,
      latitude: c.latitude,
      longitude: c.longitude,
    }));
}

/** Today's income is the last trend item; the change is against the item before it, in percent. */
export function todayIncome(trend: readonly TrendItem[]): { today: number; change: number | null } {
  const today = trend.length > 0 ? count(trend[trend.length - 1].revenue) : 0;
  const before = trend.length > 1 ? count(trend[trend.length - 2].revenue) : 0;
  return { today, change: before > 0 ? ((today - before) / before) * 100 : null };
}

export function coverageSummary(cells: number, nearby: number, communities: number): string {
  let text = cells > 0 ? `已购 ${cells} 格` : '未购区域';
  if (nearby > 0) text += ` · 附近 ${nearby} 站`;
  if (communities > 0) text += ` · ${communities} 小区`;
  return text;
}

export interface TodoItem {
  key: string;
  label: string;
  field: keyof StationOverview;
  path: string;
  color: string;
}

export const todoItems: readonly TodoItem[] = [
  { key: 'entrustPaid', label: '待采购', field: 'entrustPaidCount', path: '/orders', color: themeColor.primary },
  { key: 'entrustPurchased', label: '待提货', field: 'entrustPurchasedCount', path: '/orders', color: '#fa8c16' },
  { key: 'servicePending', label: '服务待接单', field: 'servicePendingCount', path: '/orders', color: '#722ed1' },
  { key: 'serviceActive', label: '服务进行中', field: 'serviceActiveCount', path: '/orders', color: '#13c2c2' },
  {
    key: 'idleVerify',
    label: '待核验闲物',
    field: 'idleVerifyCount',
    path: '/review/pending-verify',
    color: themeColor.success,
  },
  { key: 'identity', label: '待身份审核', field: 'pendingIdentityCount', path: '/review/identity', color: '#eb2f96' },
  { key: 'offer', label: '待服务审核', field: 'pendingOfferCount', path: '/review/service', color: '#fa541c' },
  {
    key: 'stationService',
    label: '待站点服务申请',
    field: 'pendingStationServiceCount',
    path: '/review/station-service',
    color: '#2f54eb',
  },
  { key: 'demand', label: '待代买需求', field: 'pendingDemandCount', path: '/review/demand', color: '#a0d911' },
];

/** The to-do rows with work waiting, in the table's order. */
export function dueTodos(stats: StationOverview | null): { item: TodoItem; count: number }[] {
  return todoItems.map((item) => ({ item, count: count(stats?.[item.field]) })).filter((row) => row.count > 0);
}
