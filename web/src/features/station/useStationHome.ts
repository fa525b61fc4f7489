// What the station home loads for one station: the revenue trend, the station's own
// communities (outside a region) and the coverage: the station and its grids, then the
// region's stations, then the communities of the region's operator. A station change or the
// page's end drops what is still on its way for the previous one.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { fetchGridStations, fetchMyGrids, fetchRevenueTrend } from '@/api/grid';
import {
  fetchMyStation,
  fetchPublicGlobalConfig,
  fetchRegionCommunities,
  fetchStationCommunityOverview,
} from '@/api/station';
import { useLatestRequest, useLoad } from '@/shared/useLoad';
import type { NearbyStation } from '@/features/station/coverageDrawing';
import {
  defaultRadiusKm,
  gridOutcome,
  mapCommunities,
  present,
  purchasedCellKeys,
  readCommunityOverview,
  readGridStations,
  readMyStation,
  readPublicConfig,
  readPurchases,
  readRegionCommunities,
  readTrend,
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

interface Coverage {
  center: { lat: number; lng: number } | null;
  cellKeys: string[];
  nearbyStations: NearbyStation[];
  radiusKm: number | null;
  gridAnswer: GridStationsAnswer | null;
  inRegion: boolean;
  isOperator: boolean;
  regionCommunities: RegionCommunity[] | null;
}

/** The coverage chain for one station; it holds each step's answer as it arrives. */
function useCoverage(stationId: StationId | null) {
  const [center, setCenter] = useState<Coverage['center']>(null);
  const [cellKeys, setCellKeys] = useState<string[]>(NO_KEYS);
  const [nearbyStations, setNearbyStations] = useState<NearbyStation[]>(NO_STATIONS);
  const [radiusKm, setRadiusKm] = useState<number | null>(null);
  const [gridAnswer, setGridAnswer] = useState<GridStationsAnswer | null>(null);
  const [inRegion, setInRegion] = useState(false);
  const [isOperator, setIsOperator] = useState(false);
  const [regionCommunities, setRegionCommunities] = useState<RegionCommunity[] | null>(null);
  const [mapLoading, setMapLoading] = useState(stationId !== null);
  const begin = useLatestRequest();

  useEffect(() => {
    if (stationId === null) return;
    const current = begin();
    setMapLoading(true);
    void (async () => {
      let answers;
      try {
        answers = await Promise.all([
          fetchMyStation(),
          fetchMyGrids(),
          fetchPublicGlobalConfig().catch(() => null),
        ]);
      } catch {
        if (current()) setMapLoading(false);
        return;
      }
      if (!current()) return;
      const [mine, grids, config] = answers;
      const station = readMyStation(mine);
      if (station && present(station.latitude) && present(station.longitude)) {
        setCenter({ lat: station.latitude, lng: station.longitude });
      }
      const purchases = readPurchases(grids);
      setCellKeys(purchasedCellKeys(purchases));
      const fallbackRadius = defaultRadiusKm(readPublicConfig(config));
      const regionId = regionIdOf(purchases, station);
      setMapLoading(false);
      if (regionId === null) {
        setInRegion(false);
        setRadiusKm(fallbackRadius);
        setNearbyStations(NO_STATIONS);
        return;
      }
      setInRegion(true);

      let answer: GridStationsAnswer;
      try {
        answer = readGridStations(await fetchGridStations(regionId));
      } catch {
        // The map keeps what the station and its grids gave.
        return;
      }
      if (!current()) return;
      const outcome = gridOutcome(answer, stationId, fallbackRadius);
      setGridAnswer(answer);
      setIsOperator(outcome.isOperator);
      setRadiusKm(outcome.radiusKm);
      if (outcome.cellKeys !== null) setCellKeys(outcome.cellKeys);
      setNearbyStations(outcome.nearbyStations);
      const operatorStationId = answer.operatorStationId;
      if (!present(operatorStationId)) return;

      let found: RegionCommunity[];
      try {
        found = readRegionCommunities(await fetchRegionCommunities(operatorStationId));
      } catch {
        found = [];
      }
      if (current()) setRegionCommunities(found);
    })();
  }, [stationId, begin]);

  const coverage: Coverage = {
    center,
    cellKeys,
    nearbyStations,
    radiusKm,
    gridAnswer,
    inRegion,
    isOperator,
    regionCommunities,
  };
  return { coverage, mapLoading, setRegionCommunities };
}

export function useStationHome(stationId: StationId | null) {
  const known = stationId !== null;

  // A failed trend shows as none.
  const trendFetcher = useCallback(async () => {
    if (stationId === null) return NO_TREND;
    try {
      return readTrend(await fetchRevenueTrend(stationId, 'week'));
    } catch {
      return NO_TREND;
    }
  }, [stationId]);
  const trend = useLoad(trendFetcher, { initial: NO_TREND, enabled: known });

  const { coverage, mapLoading, setRegionCommunities } = useCoverage(stationId);
  const { inRegion, isOperator, regionCommunities, gridAnswer, cellKeys } = coverage;
  const regional = inRegion || isOperator;

  // A station outside any region lists its own communities; a failed load lists none.
  const overviewFetcher = useCallback(async () => {
    if (stationId === null) return null;
    try {
      return readCommunityOverview(await fetchStationCommunityOverview(stationId));
    } catch {
      return null;
    }
  }, [stationId]);
  const overview = useLoad<CommunityOverview | null>(overviewFetcher, { initial: null, enabled: known && !regional });
  useEffect(() => {
    // The region's list belongs to a region; one that may follow is loaded afresh.
    if (known && !regional) setRegionCommunities(null);
  }, [known, regional, stationId, setRegionCommunities]);

  const communities = useMemo(
    () => (regional ? (regionCommunities ?? NO_COMMUNITIES) : (overview.data?.communities ?? NO_COMMUNITIES)),
    [regional, regionCommunities, overview.data],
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
    mapLoading,
    overview: overview.data,
    overviewLoading: overview.loading,
    trend: trend.data,
    trendLoading: trend.loading,
  };
}
