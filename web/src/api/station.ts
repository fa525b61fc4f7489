// Station endpoints: overview, idle goods, approval and the station's communities.
import { apiDelete, apiGet, apiPost, apiPut } from '@/api/client';
import { isGiven, segment } from '@/api/path';

type Id = string | number;

export interface MyStationAnswer {
  station?: { id?: Id; name?: string; [key: string]: unknown } | null;
  [key: string]: unknown;
}

export function fetchStationOverview<T = Record<string, unknown>>(): Promise<T> {
  return apiGet<T>('/api/v3/station/overview');
}

export function verifyIdleAndList(publicationId: Id): Promise<unknown> {
  return apiPost('/api/v3/station/idle/verify-and-list', { publicationId });
}

export function rejectIdle(publicationId: Id): Promise<unknown> {
  return apiPost('/api/v3/station/idle/reject', { publicationId });
}

export function fetchMyStation(): Promise<MyStationAnswer> {
  return apiGet<MyStationAnswer>('/api/v3/station/my');
}

export function fetchPublicGlobalConfig<T = Record<string, unknown>>(): Promise<T> {
  return apiGet<T>('/api/v3/global-config/public');
}

export function approveStation(stationId: Id): Promise<unknown> {
  return apiPost(`/api/v3/station/${segment(stationId)}/approve`);
}

export function rejectStation(stationId: Id): Promise<unknown> {
  return apiPost(`/api/v3/station/${segment(stationId)}/reject`);
}

export function fetchCoveredCommunities<T = unknown>(stationId: Id): Promise<T> {
  return apiGet<T>(`/api/v3/station/${segment(stationId)}/covered-communities`);
}

export function fetchCommunityStats<T = unknown>(stationId: Id): Promise<T> {
  return apiGet<T>(`/api/v3/station/${segment(stationId)}/community-stats`);
}

export function fetchStationCommunityOverview<T = unknown>(stationId: Id): Promise<T> {
  return apiGet<T>(`/api/v3/station/${segment(stationId)}/community-overview`);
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

export function searchCommunityUsers<T = unknown>(stationId: Id, communityId: Id, keyword: string): Promise<T> {
  return apiGet<T>(`${community(stationId, communityId)}/search-users`, { keyword });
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

export function fetchCommunityApplications<T = unknown>(stationId: Id): Promise<T> {
  return apiGet<T>(`/api/v3/station/${segment(stationId)}/applications`);
}

export function fetchRegionCommunities<T = unknown>(stationId: Id): Promise<T> {
  return apiGet<T>(`/api/v3/station/${segment(stationId)}/region-communities`);
}
