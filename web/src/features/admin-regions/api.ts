// Endpoints of the administration region pages.
import { apiGet, apiPost } from '@/api/client';
import { segment } from '@/api/path';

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

export interface RegionInviteConfig {
  inviteRatioOfMgmtOverride: number;
  inviteFloorRateOverride: number;
  platformInviteRatioOfMgmt: number;
  platformInviteFloorRate: number;
  effectiveInviteRatioOfMgmt: number;
  effectiveInviteFloorRate: number;
}

export interface MergeRequest {
  targetRegionId: number;
  sourceRegionIds: number[];
  newName?: string;
}

const configPath = (id: number) => `/api/v3/admin/region-config/${segment(id)}`;

export async function fetchAdminRegions(): Promise<AdminRegionRow[]> {
  const reply = await apiGet<{ items?: unknown }>('/api/v3/admin/region-list');
  return Array.isArray(reply.items) ? (reply.items as AdminRegionRow[]) : [];
}

export function createRegionConfig(region: NewRegion): Promise<unknown> {
  return apiPost('/api/v3/admin/region-config/create', region);
}

export function fetchRegionConfig(id: number): Promise<RegionConfig> {
  return apiGet<RegionConfig>(configPath(id));
}

export function saveRegionConfig(id: number, fields: RegionConfigFields): Promise<unknown> {
  return apiPost(configPath(id), fields);
}

export function fetchRegionRule(id: number): Promise<RegionFeeRule> {
  return apiGet<RegionFeeRule>(`${configPath(id)}/rule`);
}

export function saveRegionRule(id: number, rule: RegionFeeRule): Promise<unknown> {
  const { systemServiceFeeRate, personalGoodsAgentFeeRate, personalServiceAgentFeeRate } = rule;
  return apiPost(`${configPath(id)}/rule`, { systemServiceFeeRate, personalGoodsAgentFeeRate, personalServiceAgentFeeRate });
}

export function assignRegionOperator(id: number, userId: number): Promise<unknown> {
  return apiPost(`${configPath(id)}/assign-operator`, { userId });
}

export function mergeRegionConfigs(request: MergeRequest): Promise<{ sourceDeletedCount?: number }> {
  return apiPost('/api/v3/admin/region-configs/merge', request);
}

export function fetchRegionInviteConfig(id: number): Promise<RegionInviteConfig> {
  return apiGet<RegionInviteConfig>(`${configPath(id)}/invite`);
}

export function saveRegionInviteConfig(
  id: number,
  overrides: Pick<RegionInviteConfig, 'inviteRatioOfMgmtOverride' | 'inviteFloorRateOverride'>,
): Promise<unknown> {
  const { inviteRatioOfMgmtOverride, inviteFloorRateOverride } = overrides;
  return apiPost(`${configPath(id)}/invite`, { inviteRatioOfMgmtOverride, inviteFloorRateOverride });
}
