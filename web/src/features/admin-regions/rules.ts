// The rules of the administration region pages that do not depend on how they are drawn.
import type { MergeRequest, NewRegion, RegionInviteConfig } from '@/features/admin-regions/api';

const isPositiveId = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) > 0;

/**
 * The source ids of the merge text: split at ASCII commas, each piece trimmed. Only a piece
 * of decimal digits naming a positive id counts; a repeat, and the target itself, are left
 * out, since a region can be merged away only once and never into itself.
 */
export function mergeSourceIds(text: string, targetId: number): number[] {
  const ids: number[] = [];
  for (const piece of text.split(',')) {
    const trimmed = piece.trim();
    if (!/^\d+$/.test(trimmed)) continue;
    const id = Number(trimmed);
    if (isPositiveId(id) && id !== targetId && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export type MergeCheck = { request: MergeRequest } | { warning: string };

/** The merge request of the dialog's inputs, or the warning that stops it. */
export function mergeCheck(target: number | null | undefined, sourcesText: string, newName: string): MergeCheck {
  if (!isPositiveId(target)) return { warning: '请输入目标区域 ID' };
  const sourceRegionIds = mergeSourceIds(sourcesText, target);
  if (sourceRegionIds.length === 0) return { warning: '请输入待合并区域 ID' };
  return {
    request:
      newName === ''
        ? { targetRegionId: target, sourceRegionIds }
        : { targetRegionId: target, sourceRegionIds, newName },
  };
}

/** "合并完成：" and how many regions went in: the reply's count, or the number of ids sent. */
export function mergeDoneText(sourceDeletedCount: number | undefined, sent: number): string {
  return `合并完成：${sourceDeletedCount || sent} 个区域并入`;
}

/** The values of the create dialog as a request body: fields never filled in are left out. */
export function newRegionBody(values: Record<string, unknown>): NewRegion {
  const body: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(values)) {
    if (value !== undefined && value !== null && value !== '') body[key] = value;
  }
  return body as unknown as NewRegion;
}

/** A fraction as a percentage with one decimal ("5.0%"), or "—" without a value. */
export function formatPercent(fraction: number | undefined): string {
  return typeof fraction === 'number' ? `${(fraction * 100).toFixed(1)}%` : '—';
}

// Rounded, so that 0.07 shows as 7 and 14.3 is held as 0.143, not as float noise.
export function percentOf(fraction: number): number {
  return Math.round(fraction * 100 * 1e6) / 1e6;
}

/** An entered percentage as a fraction. */
export function fractionOf(percent: number): number {
  return Math.round(percent * 1e6) / 1e8;
}

/**
 * The held fractions of the invite inputs at a load: the override when one is set, else the
 * platform's value; without that either, the input starts cleared.
 */
export function initialInviteInputs(config: RegionInviteConfig): { ratio: number | null; floor: number | null } {
  return {
    ratio:
      config.inviteRatioOfMgmtOverride > 0
        ? config.inviteRatioOfMgmtOverride
        : (config.platformInviteRatioOfMgmt ?? null),
    floor:
      config.inviteFloorRateOverride > 0 ? config.inviteFloorRateOverride : (config.platformInviteFloorRate ?? null),
  };
}
