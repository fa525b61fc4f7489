// What the station home loads for one station: the revenue trend, the station's own
// communities (outside a region) and the coverage: the station and its grids, then the
// region's stations, then the communities of the region's operator. A station change or the
// page's end drops what is still on its way for the previous one, and a new station shows
// nothing of the previous one's coverage while its own loads.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { fetchMyStation } from '@/api/station';
import { useLatestRequest, useLoad } from '@/shared/useLoad';
import type { NearbyStation } from '@/features/station/coverageDrawing';
import {
  fetchGridStations,
  fetchMyGrids,
  fetchPublicGlobalConfig,
  fetchRegionCommunities,
  fetchRevenueTrend,
  fetchStationCommunityOverview,
} from '@/features/station/homeApi';
import {
  defaultRadiusKm,
  gridOutcome,
  mapCommunities,
  present,
  purchasedCellKeys,
  readMyStation,
  regionIdOf,
  type CommunityOverview,
  type GridStationsAnswer,
  type RegionCommunity,
} from '@/features/station/homeData';
import type { TrendItem } from '@/features/station/IncomeTrendChart';

export type StationId = string | number;

const NO_KEYS: string[] = [];
const NO_STATIONS: NearbyStation[] = [];
const NO_COMMUNITIES: never[] = [];
const NO_TREND: TrendItem[] = [];

interface HeldOverview {
  stationId: StationId | null;
  overview: CommunityOverview | null;
}
const NO_OVERVIEW: HeldOverview = { stationId: null, overview: null };

interface Coverage {
  center: { lat: number; lng: number } | null;
  cellKeys: string[];
  nearbyStations: NearbyStation[];
  radiusKm: number | null;
  gridAnswer: GridStationsAnswer | null;
  /** The station and its grids have answered, or failed (which tells of no region): in a region or not is settled. */
  regionSettled: boolean;
  inRegion: boolean;
  isOperator: boolean;
  regionCommunities: RegionCommunity[] | null;
  mapLoading: boolean;
}

/** What a station shows before its first answer. */
const fresh = (stationId: StationId | null): Coverage => ({
  center: null,
  cellKeys: NO_KEYS,
  nearbyStations: NO_STATIONS,
  radiusKm: null,
  gridAnswer: null,
  regionSettled: false,
  inRegion: false,
  isOperator: false,
  regionCommunities: null,
  mapLoading: stationId !== null,
});

/**
 * The coverage chain for one station; it holds each step's answer as it arrives. What is held
 * belongs to the station it was asked for: another station starts from nothing.
 */
function useCoverage(stationId: StationId | null): Coverage {
  const [held, setHeld] = useState<{ stationId: StationId; coverage: Coverage } | null>(null);
  const begin = useLatestRequest();

  useEffect(() => {
    if (stationId === null) return;
    const current = begin();
    const update = (change: Partial<Coverage>) => {
      if (!current()) return;
      setHeld((was) => ({
        stationId,
        coverage: { ...(was !== null && was.stationId === stationId ? was.coverage : fresh(stationId)), ...change },
      }));
    };
    void (async () => {
      let answers;
      try {
        answers = await Promise.all([fetchMyStation(), fetchMyGrids(), fetchPublicGlobalConfig().catch(() => ({}))]);
      } catch {
        update({ mapLoading: false, regionSettled: true });
        return;
      }
      if (!current()) return;
      const [mine, grids, config] = answers;
      const station = readMyStation(mine);
      const purchases = grids;
      const fallbackRadius = defaultRadiusKm(config);
      const regionId = regionIdOf(purchases, station);
      update({
        ...(station && present(station.latitude) && present(station.longitude)
          ? { center: { lat: station.latitude, lng: station.longitude } }
          : {}),
        cellKeys: purchasedCellKeys(purchases),
        mapLoading: false,
        regionSettled: true,
        inRegion: regionId !== null,
        ...(regionId === null ? { radiusKm: fallbackRadius, nearbyStations: NO_STATIONS } : {}),
      });
      if (regionId === null) return;

      let answer: GridStationsAnswer;
      try {
        answer = await fetchGridStations(regionId);
      } catch {
        // The map keeps what the station and its grids gave.
        return;
      }
      if (!current()) return;
      const outcome = gridOutcome(answer, stationId, fallbackRadius);
      update({
        gridAnswer: answer,
        isOperator: outcome.isOperator,
        radiusKm: outcome.radiusKm,
        ...(outcome.cellKeys !== null ? { cellKeys: outcome.cellKeys } : {}),
        nearbyStations: outcome.nearbyStations,
      });
      const operatorStationId = answer.operatorStationId;
      if (!present(operatorStationId)) return;

      let found: RegionCommunity[];
      try {
        found = await fetchRegionCommunities(operatorStationId);
      } catch {
        found = [];
      }
      update({ regionCommunities: found });
    })();
  }, [stationId, begin]);

  return held !== null && held.stationId === stationId ? held.coverage : fresh(stationId);
}

export function useStationHome(stationId: StationId | null) {
  const known = stationId !== null;

  // A failed trend shows as none.
  const trendFetcher = useCallback(async () => {
    if (stationId === null) return NO_TREND;
    try {
      return await fetchRevenueTrend(stationId, 'week');
    } catch {
      return NO_TREND;
    }
  }, [stationId]);
  const trend = useLoad(trendFetcher, { initial: NO_TREND, enabled: known });

  const coverage = useCoverage(stationId);
  const { inRegion, isOperator, regionCommunities, gridAnswer, cellKeys, regionSettled } = coverage;
  const regional = inRegion || isOperator;

  // A station outside any region lists its own communities; a failed load lists none. It is
  // asked for once the station and its grids have settled whether the station lies in a region,
  // so a station in one never asks.
  const overviewFetcher = useCallback(async (): Promise<HeldOverview> => {
    if (stationId === null) return NO_OVERVIEW;
    try {
      return { stationId, overview: await fetchStationCommunityOverview(stationId) };
    } catch {
      return { stationId, overview: null };
    }
  }, [stationId]);
  const askOverview = known && regionSettled && !regional;
  const overviewLoad = useLoad<HeldOverview>(overviewFetcher, { initial: NO_OVERVIEW, enabled: askOverview });
  // Another station's overview is not this one's.
  const overview = overviewLoad.data.stationId === stationId ? overviewLoad.data.overview : null;

  const communities = useMemo(
    () => (regional ? (regionCommunities ?? NO_COMMUNITIES) : (overview?.communities ?? NO_COMMUNITIES)),
    [regional, regionCommunities, overview],
  );
  const located = useMemo(() => mapCommunities(communities), [communities]);
  const mapCells = useMemo(
    () => (gridAnswer?.cellKeys && gridAnswer.cellKeys.length > 0 ? gridAnswer.cellKeys : cellKeys),
    [gridAnswer, cellKeys],
  );

  return {
    ...coverage,
    regional,
    located,
    mapCells,
    overview,
    // Until the region is settled the card waits as for the overview.
    overviewLoading: overviewLoad.loading || (known && !regionSettled),
    trend: trend.data,
    trendLoading: trend.loading,
  };
}
