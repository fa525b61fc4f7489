// Endpoints of the administration region pages.
import { apiGet, apiPost } from '@/api/client';
import { segment } from '@/api/path';
import { readFlag, readId, readList, readNumber, readRecord, readText } from '@/shared/read';

export interface AdminRegionRow {
  id: number;
  name: string;
  province: string;
  city: string;
  communityCount: number;
  operatorName?: string;
  activeOperator: boolean;
}

/** The fields of the basic-information form, which are also the body of a save. */
export interface RegionConfigFields {
  name: string;
  province?: string;
  city?: string;
  district?: string;
  anchorLatitude?: number | null;
  anchorLongitude?: number | null;
  coverageRadiusKm?: number | null;
  minStationSpacingMeters?: number | null;
  navTitleOverride?: string;
  note?: string;
}

export interface RegionConfig extends RegionConfigFields {
  communityCount?: number;
  stationCount?: number;
  memberCount?: number;
  cellCount?: number;
  isAutoCreated?: boolean;
  createdAt?: string;
  updatedAt?: string;
}

export interface NewRegion {
  name: string;
  province: string;
  city: string;
  district: string;
  operatorUserId?: number;
  anchorLatitude?: number;
  anchorLongitude?: number;
  coverageRadiusKm?: number;
  minStationSpacingMeters?: number;
  note?: string;
}

export interface RegionFeeRule {
  systemServiceFeeRate: number;
  personalGoodsAgentFeeRate: number;
  personalServiceAgentFeeRate: number;
}

/** The invite shares as read: an override the answer lacks is 0 (none set); another value missing is missing. */
export interface RegionInviteConfig {
  inviteRatioOfMgmtOverride: number;
  inviteFloorRateOverride: number;
  platformInviteRatioOfMgmt?: number;
  platformInviteFloorRate?: number;
  effectiveInviteRatioOfMgmt?: number;
  effectiveInviteFloorRate?: number;
}

export interface MergeRequest {
  targetRegionId: number;
  sourceRegionIds: number[];
  newName?: string;
}

const configPath = (id: number) => `/api/v3/admin/region-config/${segment(id)}`;

/**
 * The region list as it enters: items that are not a list are none; a region is opened by its
 * id, so one without a whole-number id is left out; a field of the wrong type is missing.
 */
export function readAdminRegions(answer: unknown): AdminRegionRow[] {
  return readList(readRecord(answer)?.items, (r) => {
    const id = readId(r.id);
    if (typeof id !== 'number') return undefined;
    return {
      id,
      name: readText(r.name) ?? '',
      province: readText(r.province) ?? '',
      city: readText(r.city) ?? '',
      communityCount: readNumber(r.communityCount) ?? 0,
      operatorName: readText(r.operatorName),
      activeOperator: readFlag(r.activeOperator) ?? false,
    };
  });
}

/** A number the form may clear: null stays null (not set), any other value that is no number is missing. */
const readClearable = (value: unknown): number | null | undefined => (value === null ? null : readNumber(value));

/** The region's configuration as it enters: a field of the wrong type is missing, a name that is no text is empty. */
export function readRegionConfig(answer: unknown): RegionConfig {
  const r = readRecord(answer) ?? {};
  return {
    name: readText(r.name) ?? '',
    province: readText(r.province),
    city: readText(r.city),
    district: readText(r.district),
    anchorLatitude: readClearable(r.anchorLatitude),
    anchorLongitude: readClearable(r.anchorLongitude),
    coverageRadiusKm: readClearable(r.coverageRadiusKm),
    minStationSpacingMeters: readClearable(r.minStationSpacingMeters),
    navTitleOverride: readText(r.navTitleOverride),
    note: readText(r.note),
    communityCount: readNumber(r.communityCount),
    stationCount: readNumber(r.stationCount),
    memberCount: readNumber(r.memberCount),
    cellCount: readNumber(r.cellCount),
    isAutoCreated: readFlag(r.isAutoCreated),
    createdAt: readText(r.createdAt),
    updatedAt: readText(r.updatedAt),
  };
}

/** The fee rule as it enters: each rate a number, null when the back end keeps none, else missing. */
export type RegionFeeRuleAnswer = { [K in keyof RegionFeeRule]?: number | null };

export function readRegionRule(answer: unknown): RegionFeeRuleAnswer {
  const r = readRecord(answer) ?? {};
  return {
    systemServiceFeeRate: readClearable(r.systemServiceFeeRate),
    personalGoodsAgentFeeRate: readClearable(r.personalGoodsAgentFeeRate),
    personalServiceAgentFeeRate: readClearable(r.personalServiceAgentFeeRate),
  };
}

export function readRegionInviteConfig(answer: unknown): RegionInviteConfig {
  const r = readRecord(answer) ?? {};
  return {
    inviteRatioOfMgmtOverride: readNumber(r.inviteRatioOfMgmtOverride) ?? 0,
    inviteFloorRateOverride: readNumber(r.inviteFloorRateOverride) ?? 0,
    platformInviteRatioOfMgmt: readNumber(r.platformInviteRatioOfMgmt),
    platformInviteFloorRate: readNumber(r.platformInviteFloorRate),
    effectiveInviteRatioOfMgmt: readNumber(r.effectiveInviteRatioOfMgmt),
    effectiveInviteFloorRate: readNumber(r.effectiveInviteFloorRate),
  };
}

/** What a merge reports: how many source regions went; missing when it says no number. */
export const readMergeResult = (answer: unknown): { sourceDeletedCount?: number } => ({
  sourceDeletedCount: readNumber(readRecord(answer)?.sourceDeletedCount),
});

export async function fetchAdminRegions(): Promise<AdminRegionRow[]> {
  return readAdminRegions(await apiGet('/api/v3/admin/region-list'));
}

export function createRegionConfig(region: NewRegion): Promise<unknown> {
  return apiPost('/api/v3/admin/region-config/create', region);
}

export async function fetchRegionConfig(id: number): Promise<RegionConfig> {
  return readRegionConfig(await apiGet(configPath(id)));
}

export function saveRegionConfig(id: number, fields: RegionConfigFields): Promise<unknown> {
  return apiPost(configPath(id), fields);
}

export async function fetchRegionRule(id: number): Promise<RegionFeeRuleAnswer> {
  return readRegionRule(await apiGet(`${configPath(id)}/rule`));
}

export function saveRegionRule(id: number, rule: RegionFeeRule): Promise<unknown> {
  const { systemServiceFeeRate, personalGoodsAgentFeeRate, personalServiceAgentFeeRate } = rule;
  return apiPost(`${configPath(id)}/rule`, {
    systemServiceFeeRate,
    personalGoodsAgentFeeRate,
    personalServiceAgentFeeRate,
  });
}

export function assignRegionOperator(id: number, userId: number): Promise<unknown> {
  return apiPost(`${configPath(id)}/assign-operator`, { userId });
}

export async function mergeRegionConfigs(request: MergeRequest): Promise<{ sourceDeletedCount?: number }> {
  return readMergeResult(await apiPost('/api/v3/admin/region-configs/merge', request));
}

export async function fetchRegionInviteConfig(id: number): Promise<RegionInviteConfig> {
  return readRegionInviteConfig(await apiGet(`${configPath(id)}/invite`));
}

export function saveRegionInviteConfig(
  id: number,
  overrides: Pick<RegionInviteConfig, 'inviteRatioOfMgmtOverride' | 'inviteFloorRateOverride'>,
): Promise<unknown> {
  const { inviteRatioOfMgmtOverride, inviteFloorRateOverride } = overrides;
  return apiPost(`${configPath(id)}/invite`, { inviteRatioOfMgmtOverride, inviteFloorRateOverride });
}
