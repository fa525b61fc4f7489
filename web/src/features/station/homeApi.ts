// Endpoints of the station home: the station's grids and its region's stations, the
// communities on the map, the revenue trend and the one public setting the map falls back on.
import { apiGet } from '@/api/client';
import { segment } from '@/api/path';
import type { Id } from '@/shared/read';
import {
  readCommunityOverview,
  readGridStations,
  readPublicConfig,
  readPurchases,
  readRegionCommunities,
  readTrend,
  type CommunityOverview,
  type GridPurchase,
  type GridStationsAnswer,
  type RegionCommunity,
} from '@/features/station/homeData';
import type { TrendItem } from '@/features/station/IncomeTrendChart';

export async function fetchMyGrids(): Promise<GridPurchase[]> {
  return readPurchases(await apiGet('/api/v3/grids/mine'));
}

export async function fetchGridStations(regionConfigId: Id): Promise<GridStationsAnswer> {
  return readGridStations(await apiGet(`/api/v3/grids/${segment(regionConfigId)}/stations`));
}

export async function fetchRevenueTrend(stationId: Id, period = 'month'): Promise<TrendItem[]> {
  return readTrend(await apiGet('/api/v3/grid/revenue/summary', { stationId, period }));
}

export async function fetchPublicGlobalConfig(): Promise<{ defaultCoverageRadiusMeters?: number }> {
  return readPublicConfig(await apiGet('/api/v3/global-config/public'));
}

export async function fetchStationCommunityOverview(stationId: Id): Promise<CommunityOverview | null> {
  return readCommunityOverview(await apiGet(`/api/v3/station/${segment(stationId)}/community-overview`));
}

export async function fetchRegionCommunities(stationId: Id): Promise<RegionCommunity[]> {
  return readRegionCommunities(await apiGet(`/api/v3/station/${segment(stationId)}/region-communities`));
}
