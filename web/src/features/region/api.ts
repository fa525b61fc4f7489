// Endpoints of the region console: the region and its income, the stations waiting for
// approval, a station's covered communities and their applications, and the user search of
// the binding drawer.
import { apiDelete, apiGet, apiPost, apiPut } from '@/api/client';
import { isGiven, segment } from '@/api/path';
import { readList, readNumericId, readText } from '@/shared/read';
import {
  readCommunityApplications,
  readCommunityStats,
  readCoveredCommunities,
  readPendingStations,
  readRegionId,
  readRegionIncome,
} from '@/features/region/rules';
import type {
  CommunityApplication,
  CommunityStat,
  CoveredCommunities,
  Id,
  PendingStations,
  RegionIncome,
  UserOption,
} from '@/features/region/types';

/**
 * The search's answer as it enters: not a list finds nobody; a user is chosen by `userId`, so
 * one without a whole-number id, or with the id of a user before it, is left out; a text of the
 * wrong type is missing.
 */
export function readUserOptions(answer: unknown): UserOption[] {
  const seen = new Set<number>();
  return readList(answer, (user) => {
    const userId = readNumericId(user.userId);
    if (userId === undefined || seen.has(userId)) return undefined;
    seen.add(userId);
    return { userId, nickName: readText(user.nickName), phoneNumber: readText(user.phoneNumber) };
  });
}

/** The region the operator's grids name; missing when the operator has none. */
export async function fetchMyRegionId(): Promise<Id | undefined> {
  return readRegionId(await apiGet('/api/v3/grids/mine'));
}

export async function fetchRegionIncome(regionId: Id): Promise<RegionIncome> {
  return readRegionIncome(await apiGet(`/api/v3/region/${segment(regionId)}/income`));
}

export function renameRegion(regionId: Id, displayName: string): Promise<unknown> {
  return apiPut(`/api/v3/region/${segment(regionId)}/rename`, { DisplayName: displayName });
}

export async function fetchPendingStations(): Promise<PendingStations> {
  return readPendingStations(await apiGet('/api/v3/grids/mine/pending-stations'));
}

export function releaseGridReservations(): Promise<unknown> {
  return apiPost('/api/v3/grids/reservations/release');
}

export function approveStation(stationId: Id): Promise<unknown> {
  return apiPost(`/api/v3/station/${segment(stationId)}/approve`);
}

export function rejectStation(stationId: Id): Promise<unknown> {
  return apiPost(`/api/v3/station/${segment(stationId)}/reject`);
}

export async function fetchCoveredCommunities(stationId: Id): Promise<CoveredCommunities | null> {
  return readCoveredCommunities(await apiGet(`/api/v3/station/${segment(stationId)}/covered-communities`));
}

export async function fetchCommunityStats(stationId: Id): Promise<CommunityStat[]> {
  return readCommunityStats(await apiGet(`/api/v3/station/${segment(stationId)}/community-stats`));
}

export async function fetchCommunityApplications(stationId: Id): Promise<CommunityApplication[]> {
  return readCommunityApplications(await apiGet(`/api/v3/station/${segment(stationId)}/applications`));
}

const community = (stationId: Id, communityId: Id) =>
  `/api/v3/station/${segment(stationId)}/community/${segment(communityId)}`;

export function unbindCommunity(stationId: Id, communityId: Id): Promise<unknown> {
  return apiDelete(`${community(stationId, communityId)}/unbind`);
}

export function respondCommunityApplication(
  stationId: Id,
  communityId: Id,
  accept: boolean,
  designatedManagerUserId?: Id | null,
): Promise<unknown> {
  return apiPut(`${community(stationId, communityId)}/respond`, {
    accept,
    designatedManagerUserId: isGiven(designatedManagerUserId) ? designatedManagerUserId : null,
  });
}

export async function searchCommunityUsers(stationId: Id, communityId: Id, keyword: string): Promise<UserOption[]> {
  return readUserOptions(await apiGet(`${community(stationId, communityId)}/search-users`, { keyword }));
}

export function bindCommunity(
  stationId: Id,
  communityId: Id,
  adManagementFeeRate: number,
  designatedManagerUserId?: Id | null,
): Promise<unknown> {
  return apiPut(`${community(stationId, communityId)}/bind`, {
    adManagementFeeRate,
    designatedManagerUserId: isGiven(designatedManagerUserId) ? designatedManagerUserId : null,
  });
}
